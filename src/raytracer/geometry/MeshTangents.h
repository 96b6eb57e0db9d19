#pragma once
// Per-corner texture tangents of a mesh: one tangent per face from its texture
// mapping, then per corner the sum over the faces at its point that share a
// smoothing bit with the face, normalised.
#include "geometry/MeshData.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Orvex {

// For each point, the triangles that use it, in triangle order; a triangle
// that uses a point twice is listed twice.
class VertexTriangles {
public:
    VertexTriangles(std::size_t pointCount, const MeshTriangles& triangles);

    std::span<const std::uint32_t> At(std::uint32_t point) const
    {
        return {triangles_.data() + offsets_[point], triangles_.data() + offsets_[point + 1]};
    }

private:
    std::vector<std::uint32_t> offsets_; // one more than points
    std::vector<std::uint32_t> triangles_;
};

// Three tangents per triangle for a channel whose texture corners exist and lie
// inside its coordinates. smoothing holds one group mask per triangle; a face
// of mask 0 keeps its own tangent. A degenerate mapping gives non-finite
// tangents, which the tangent queries replace.
std::vector<Vector3> ComputeCornerTangents(const MeshData& data, unsigned channel,
                                           const std::vector<std::uint32_t>& smoothing,
                                           const VertexTriangles& around);

} // namespace Orvex
