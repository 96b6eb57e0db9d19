#pragma once

#include "foundation/Vector.h"

#include <ostream>

namespace Orvex {

using Coord = Vector3;

// "Coord(x, y, z)" with the stream's float formatting.
std::ostream& operator<<(std::ostream& out, const Coord& c);

} // namespace Orvex
