#pragma once
// The two meshes of the material preview, built into the extension: the grid floor and the
// ball that carries the material. Built anew for every preview; they take no input.
#include <cstdint>
#include <memory>

#include "interface/commands/GeometryMessages.h"

namespace PreviewScene {

inline constexpr std::int32_t FloorMeshAddress = 0x10005;
inline constexpr std::int32_t BallMeshAddress = 0x1000A;

// A disc of radius 1000 in the plane y = 0 facing +y, with a black and grey grid on white in
// its middle: sub-meshes 0 (black), 1 (white) and 2 (grey).
std::shared_ptr<Orvex::Interface::PolygonMesh> MakeFloorMesh();
// A sphere of radius 50 about (0, 0, 4.87962) on a round foot, turned about z; one sub-mesh.
std::shared_ptr<Orvex::Interface::PolygonMesh> MakeBallMesh();

}  // namespace PreviewScene
