/*
 * Turns indexed face lists into the arrays of a mesh and keeps out faces whose indices would read
 * past them. FillMeshData copies the arrays and appends a triangle per sound face; the
 * face-to-triangle table it returns is what ApplySubMeshes needs, because a dropped face shifts
 * the number of each later triangle. AddPolygonFan instead builds on points already in the data.
 * Triangles and texture corners run in parallel: a channel's list is either empty or has one entry
 * per triangle, and each append keeps it so.
 */
#include "geometry/MeshFromBody.h"

#include "geometry/MeshTangents.h"
#include "geometry/TriangleLoops.h"
#include "platform/LargePages.h"

#include <stdexcept>

namespace Orvex {

namespace {

CornerIndices Corners(const Interface::IndexTriple& triple) { return {triple.a, triple.b, triple.c}; }

bool Inside(const Interface::IndexTriple& triple, std::size_t size)
{
    return triple.a < size && triple.b < size && triple.c < size;
}

std::vector<Vector3> Copy(const std::vector<Interface::Point3>& values)
{
    std::vector<Vector3> result;
    result.reserve(values.size());
    // Advised after the reserve, which fixes the block, and before the loop first writes to it.
    platform::AdviseHugePages(result.data(), result.capacity() * sizeof(Vector3));
    for (const Interface::Point3& p : values)
        result.emplace_back(p.x, p.y, p.z);
    return result;
}

// Every index the face names lies inside the array it indexes. A channel that
// gives coordinates to some faces must give them to this one too.
bool FaceIsSound(const Interface::Mesh& body, std::size_t f)
{
    if (!Inside(body.faces[f], body.points.size()))
        return false;
    // Normal faces are required only when the body has normals; a face past the end of their list
    // is then unsound.
    if (!body.normals.empty() && (f >= body.normalFaces.size() || !Inside(body.normalFaces[f], body.normals.size())))
        return false;
    for (std::size_t j = 0; j < body.textureFaces.size(); ++j) {
        const auto& channelFaces = body.textureFaces[j];
        if (channelFaces.empty())
            continue;
        // A channel with faces but no coordinate array counts as size 0, so no index passes and
        // every face is dropped.
        const std::size_t coordinates = j < body.textureChannels.size() ? body.textureChannels[j].size() : 0;
        if (f >= channelFaces.size() || !Inside(channelFaces[f], coordinates))
            return false;
    }
    return true;
}

} // namespace

MeshFaces FillMeshData(MeshData& data, const Interface::Mesh& body)
{
    data.points = Copy(body.points);
    data.normals = Copy(body.normals);
    data.textureChannels.clear();
    for (const auto& channel : body.textureChannels)
        data.textureChannels.push_back(Copy(channel));

    MeshFaces faces;
    faces.triangleOfFace.reserve(body.faces.size());
    platform::AdviseHugePages(faces.triangleOfFace.data(), body.faces.size() * sizeof(std::uint32_t));
    // Each face starts as dropped, so the loop below writes an entry only for the faces it keeps.
    faces.triangleOfFace.assign(body.faces.size(), kDroppedFace);
    // The smoothing groups are read only by the corner tangents of a channel with texture faces.
    bool anyTextureFaces = false;
    for (const auto& channelFaces : body.textureFaces)
        anyTextureFaces = anyTextureFaces || !channelFaces.empty();
    std::vector<std::uint32_t> smoothing;
    data.triangles.reserve(body.faces.size());
    // The reserve covers the largest possible count, so the appends below never move the triangles
    // out of this block.
    PopulateHugePageBlock(data.triangles.data(), data.triangles.capacity() * sizeof(MeshTriangle));
    if (anyTextureFaces)
        smoothing.reserve(body.faces.size());
    data.textureCorners.assign(body.textureFaces.size(), {});
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
        if (!FaceIsSound(body, f)) {
            ++faces.dropped;
            continue;
        }
        // The triangle's number is the count kept so far: with face 1 of three dropped, the table
        // reads 0, kDroppedFace, 1.
        const auto t = static_cast<std::uint32_t>(data.triangles.size());
        faces.triangleOfFace[f] = t;
        const CornerIndices normalCorners = f < body.normalFaces.size() ? Corners(body.normalFaces[f]) : kNoCorners;
        data.triangles.emplace_back(data, t, Corners(body.faces[f]), normalCorners, MeshTriangle::EdgesLater{});
        // Indexed by triangle, not by face, as the tangents look it up. A face without an entry
        // gets group 0, which shares its tangents with no neighbour.
        if (anyTextureFaces)
            smoothing.push_back(f < body.smoothingGroups.size() ? body.smoothingGroups[f] : 0u);
        // The index f is in range here: FaceIsSound has checked it against every channel that has
        // faces.
        for (std::size_t j = 0; j < body.textureFaces.size(); ++j)
            if (!body.textureFaces[j].empty())
                data.textureCorners[j].push_back(Corners(body.textureFaces[j][f]));
    }

    // Edges are left out of the appends and computed here, each step touching only its own
    // triangle. They must be complete before the corner tangents, which read them.
    ForEachTriangle(data.triangles.size(), [&data](std::uint64_t t) { data.triangles[t].ComputeEdges(); });

    data.cornerTangents.assign(data.textureCorners.size(), {});
    bool anyTangents = false;
    for (const auto& corners : data.textureCorners)
        anyTangents = anyTangents || !corners.empty();
    if (anyTangents && !data.triangles.empty()) {
        // Which triangles meet at a point does not depend on the channel, so one table serves them
        // all.
        const VertexTriangles around(data.points.size(), data.triangles);
        for (unsigned j = 0; j < data.textureCorners.size(); ++j)
            if (!data.textureCorners[j].empty())
                data.cornerTangents[j] = ComputeCornerTangents(data, j, smoothing, around);
    }
    return faces;
}

std::size_t ApplySubMeshes(MeshData& data, const MeshFaces& faces,
                           const std::vector<Interface::PolygonMesh::SubMesh>& subMeshes)
{
    std::size_t ignored = 0;
    for (const auto& subMesh : subMeshes) {
        for (const auto f : subMesh.faceIndices) {
            // A face index beyond the body and a face that was dropped end up the same: ignored
            // and counted.
            const std::uint32_t t = f < faces.triangleOfFace.size() ? faces.triangleOfFace[f] : kDroppedFace;
            if (t == kDroppedFace) {
                ++ignored;
                continue;
            }
            data.triangles[t].SetSubMesh(subMesh.address, subMesh.channel);
            data.hasSubMeshes = true;
        }
    }
    return ignored;
}

void AddPolygonFan(MeshData& data, std::span<const std::uint32_t> indices)
{
    // All indices are checked before anything is appended, so a throw leaves the data as it was.
    // The normals are checked too because the same triple serves as normal corners.
    for (const std::uint32_t i : indices)
        if (i >= data.points.size() || (!data.normals.empty() && i >= data.normals.size()))
            throw std::out_of_range("Polygon index outside the mesh's points");
    if (indices.size() < 3)
        return;
    if (data.textureCorners.empty())
        data.textureCorners.resize(1);
    // Triangles added earlier without coordinates in channel 0 are padded, so that the entries
    // pushed below line up with their triangles.
    data.textureCorners[0].resize(data.triangles.size(), kNoCorners);
    // Five indices give three triangles: (i0, i1, i2), (i0, i2, i3) and (i0, i3, i4).
    for (std::size_t k = 2; k < indices.size(); ++k) {
        const CornerIndices corners{indices[0], indices[k - 1], indices[k]};
        const auto t = static_cast<std::uint32_t>(data.triangles.size());
        data.triangles.emplace_back(data, t, corners, corners);
        data.textureCorners[0].push_back(corners);
        // A channel with entries gets a placeholder to stay in step with the triangles; an empty
        // one stays empty, which marks it as giving no coordinates.
        for (std::size_t j = 1; j < data.textureCorners.size(); ++j)
            if (!data.textureCorners[j].empty())
                data.textureCorners[j].push_back(kNoCorners);
    }
}

} // namespace Orvex
