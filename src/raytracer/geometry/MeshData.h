#pragma once
// The geometry of one polygon mesh, shared by every mesh node duplicated from
// it: one copy of the arrays, one set of triangle records, one KD-tree. Built
// and changed on the render thread; only read while rays are traced.
#include "foundation/BoundingBox.h"
#include "foundation/HugePageAllocator.h"
#include "geometry/MeshTriangle.h"
#include "geometry/MeshTriangleRecord.h"

#include <memory>
#include <vector>

namespace Orvex {

class MeshKDTree;

using MeshTriangles = std::vector<MeshTriangle, HugePageAllocator<MeshTriangle>>;
// Written in full by BuildRecords, so a resize leaves them unset.
using TriangleRecords = std::vector<MeshTriangleRecord, UnsetHugePageAllocator<MeshTriangleRecord, 64>>;

struct MeshData {
    MeshData();
    ~MeshData();
    // Its triangles point back at it.
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;

    // Prepares each valid triangle and appends its record, when there are no
    // records yet. Degenerate triangles get none and can never be hit.
    void BuildRecords();
    // Grows empty bounds by every point, used by a triangle or not.
    void BuildBounds();
    // The box of the record's three corner points.
    BoundingBox RecordBounds(std::size_t j) const;

    // Object space; empty until the first update.
    BoundingBox bounds;
    // Built by the first preparation; deleted when any mesh using it changes.
    std::unique_ptr<MeshKDTree> tree;
    std::vector<Point> points;
    std::vector<Normal> normals; // may be empty
    // Per texture channel: (u, v, q) per texture vertex.
    std::vector<std::vector<Vector3>> textureChannels;
    // Per channel: three unit tangents per triangle (triangle t, corner i at
    // 3t + i), or none for a channel without tangents.
    std::vector<std::vector<Vector3>> cornerTangents;
    MeshTriangles triangles;
    // Per channel: the texture corners of each triangle, or none when the
    // channel gives the faces no coordinates.
    std::vector<std::vector<CornerIndices>> textureCorners;
    TriangleRecords records;
    // Some triangle was claimed by a sub-mesh; without one every triangle has the mesh's materials.
    bool hasSubMeshes = false;
    // The largest of each of the records' margin terms, so that a ray far from every edge
    // line of a record is decided without its own.
    EdgeMarginTerms largestMarginTerms{0.0f, 0.0f};
};

} // namespace Orvex
