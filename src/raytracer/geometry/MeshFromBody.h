#pragma once
// Filling mesh data from the mesh body of a message, or from a polygon's point
// indices. The body comes from the peer: a face that names a point, normal or
// texture coordinate outside its array is dropped, so nothing reads out of
// bounds later.
#include "geometry/MeshData.h"
#include "interface/commands/GeometryMessages.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Orvex {

inline constexpr std::uint32_t kDroppedFace = 0xFFFFFFFFu;

// Which triangle each face of the body became (kDroppedFace for a dropped one).
struct MeshFaces {
    std::vector<std::uint32_t> triangleOfFace;
    std::size_t dropped = 0;
};

// Copies the arrays into empty mesh data, derives the corner tangents of each
// channel that gives the faces coordinates, and appends one triangle per kept
// face, in face order.
MeshFaces FillMeshData(MeshData& data, const Interface::Mesh& body);

// Lets each sub-mesh in turn claim its faces (a later claim wins). Returns how
// many face indices named no triangle and were ignored.
std::size_t ApplySubMeshes(MeshData& data, const MeshFaces& faces,
                           const std::vector<Interface::PolygonMesh::SubMesh>& subMeshes);

// Splits the polygon into the fan (i0, i(k-1), ik), k = 2 .. n-1; each fan
// triangle uses its point triple also as normal corners and as the texture
// corners of channel 0. Fewer than three indices add nothing; an index outside
// the points (or the normals, when there are any) throws std::out_of_range.
void AddPolygonFan(MeshData& data, std::span<const std::uint32_t> indices);

} // namespace Orvex
