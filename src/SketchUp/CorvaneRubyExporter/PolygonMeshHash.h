#pragma once
// The content hash by which the send filter recognises a mesh sent before. Only compared
// within one process; never stored or sent.
#include <cstdint>

#include "interface/commands/GeometryMessages.h"

namespace Orvex {

std::uint64_t PolygonMeshHash(const Interface::PolygonMesh& mesh);

}  // namespace Orvex
