/*
 * Computes a unit tangent for each triangle corner from the texture coordinates, smoothed over
 * neighbours that share a smoothing group. VertexTriangles lists the triangles around each point;
 * ComputeCornerTangents first finds one tangent per face, then sums them around each corner.
 * Neighbours are found by point index, so faces meeting at equal positions under different indices
 * are not smoothed together.
 */
#include "geometry/MeshTangents.h"

#include "geometry/TriangleLoops.h"

#include <cmath>

namespace Orvex {

VertexTriangles::VertexTriangles(std::size_t pointCount, const MeshTriangles& triangles)
    : offsets_(pointCount + 1, 0)
{
    // Counts go one slot late, so the running sum turns them into start offsets: counts 2, 0, 3
    // give 0, 2, 2, 5, and point p owns the range from entry p to entry p + 1.
    for (const MeshTriangle& triangle : triangles)
        for (const std::uint32_t p : triangle.GetCorners())
            ++offsets_[p + 1];
    for (std::size_t p = 0; p < pointCount; ++p)
        offsets_[p + 1] += offsets_[p];
    triangles_.resize(offsets_[pointCount]);
    // A separate write cursor per point, so that offsets_ keeps the starts.
    std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::uint32_t t = 0; t < triangles.size(); ++t)
        for (const std::uint32_t p : triangles[t].GetCorners())
            triangles_[fill[p]++] = t;
}

std::vector<Vector3> ComputeCornerTangents(const MeshData& data, unsigned channel,
                                           const std::vector<std::uint32_t>& smoothing,
                                           const VertexTriangles& around)
{
    const MeshTriangles& triangles = data.triangles;
    const std::vector<CornerIndices>& corners = data.textureCorners[channel];
    const std::vector<Vector3>& coordinates = data.textureChannels[channel];

    std::vector<Vector3> faceTangents(triangles.size());
    ForEachTriangle(triangles.size(), [&](std::uint64_t t) {
        const MeshTriangle& triangle = triangles[t];
        const Vector3& t0 = coordinates[corners[t][0]];
        const Vector3& t1 = coordinates[corners[t][1]];
        const Vector3& t2 = coordinates[corners[t][2]];
        const float du1 = t1.x - t0.x;
        const float dv1 = t1.y - t0.y;
        const float du2 = t2.x - t0.x;
        const float dv2 = t2.y - t0.y;
        // The inverse determinant of the texture edges. With texture corners (0, 0), (1, 0), (0,
        // 1) it is 1 and the tangent is edge 0, the direction in which u grows.
        const float r = 1.0f / (du1 * dv2 - dv1 * du2);
        const Vector3 tangent = (*triangle.GetEdge(0) * dv2 - *triangle.GetEdge(1) * dv1) * r;
        faceTangents[t] = NormaliseInDouble(tangent);
    });

    std::vector<Vector3> cornerTangents(3 * triangles.size());
    // A separate pass, since a corner reads the face tangents of its neighbours, which must all be
    // finished.
    ForEachTriangle(triangles.size(), [&](std::uint64_t t) {
        const std::uint32_t groups = smoothing[t];
        for (int i = 0; i < 3; ++i) {
            Vector3& corner = cornerTangents[3 * t + static_cast<std::size_t>(i)];
            if (groups == 0) {
                corner = faceTangents[t];
                continue;
            }
            Vector3 sum;
            // Groups are bit masks: 3 and 2 share a bit and blend, 1 and 2 do not. The triangle
            // itself is among those around its corner, so its own tangent is always in the sum.
            for (const std::uint32_t g : around.At(triangles[t].GetCorners()[i]))
                if ((groups & smoothing[g]) != 0)
                    sum += faceTangents[g];
            corner = sum * (1.0f / std::sqrt(Dot(sum, sum)));
        }
    });
    return cornerTangents;
}

} // namespace Orvex
