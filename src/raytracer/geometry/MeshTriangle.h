#pragma once
// One face of a polygon mesh as a hit primitive. The surface parameter is
// barycentric: the point (1 - u - v) P0 + u P1 + v P2. Corner data is read from
// the mesh data that owns the triangle.
#include "geometry/Primitive.h"

#include <array>
#include <cstdint>

namespace Orvex {

struct MeshData;

// Indices of a face's three corners into one of the mesh's arrays.
using CornerIndices = std::array<std::uint32_t, 3>;

// A corner without an entry: reads as the shared zero coordinate.
inline constexpr std::uint32_t kNoCorner = 0xFFFFFFFFu;
inline constexpr CornerIndices kNoCorners{kNoCorner, kNoCorner, kNoCorner};

class MeshTriangle final : public Primitive {
public:
    // index is the triangle's position in the mesh's triangle list, which
    // selects its texture corners and corner tangents. The corners must lie
    // inside the mesh's point (and, when it has normals, normal) arrays.
    MeshTriangle(const MeshData& data, std::uint32_t index, const CornerIndices& corners,
                 const CornerIndices& normalCorners);
    // Leaves the edges and the face normal to ComputeEdges, so that a big mesh lists its
    // triangles in order and shares their arithmetic among the workers.
    struct EdgesLater {};
    MeshTriangle(const MeshData& data, std::uint32_t index, const CornerIndices& corners,
                 const CornerIndices& normalCorners, EdgesLater);
    // The edges from corner 0 and their cross product, from the corner points.
    void ComputeEdges();

    Point GetPosition(const Vector2& uv) const override;
    Normal GetShadingNormal(const Vector2& uv) const override;
    Normal GetGeometricNormal() const override;
    // Without corner normals.
    bool ShadesFlat() const override;
    Vector3 GetTextureCoordinate(const Vector2& uv, unsigned channel) const override;
    Vector3 GetProjectedTextureCoordinate(const Vector2& uv, unsigned channel) const override;
    Vector3 GetTangent(const Vector2& uv, unsigned channel) const override;
    Vector3 GetSmoothTangent(const Vector2& uv, unsigned channel) const override;
    Vector3 GetTextureDifferenceU(unsigned channel) const override;
    Vector3 GetTextureDifferenceV(unsigned channel) const override;
    Vector3 GetPositionDifferenceU() const override { return edge1_; }
    Vector3 GetPositionDifferenceV() const override { return edge2_; }
    Normal GetNormalDifferenceU() const override;
    Normal GetNormalDifferenceV() const override;
    const Vector3* GetEdge(int index) const override;
    Vector2 GetPlaneParameter(const BasicRay& line) const override;
    // Both lines meet the plane of the given unit normal.
    std::pair<Vector2, Vector2> GetPlaneParameters(const Normal& geometricNormal, const BasicRay& first,
                                                   const BasicRay& second) const override;

    // Fills the terms of the tangent query and the dominant axis of the normal
    // (ties to the lower axis; an all-zero normal keeps the axis).
    void Prepare();
    // Not degenerate: the corners are not (nearly) collinear and the normal is
    // not zero.
    bool IsValid() const;

    // The face is claimed by a sub-mesh; the index is cut to 16 bits.
    void SetSubMesh(std::int32_t address, std::uint64_t subMaterialIndex);
    bool HasSubMaterial() const { return hasSubMaterial_ != 0; }
    std::int32_t GetSubMeshAddress() const { return subMeshAddress_; }
    std::int16_t GetSubMaterialIndex() const { return subMaterialIndex_; }

    const CornerIndices& GetCorners() const { return corners_; }
    const CornerIndices& GetNormalCorners() const { return normalCorners_; }
    std::uint32_t GetIndex() const { return index_; }
    const Point& GetPoint(int corner) const;
    // Unnormalised: edge 1 x edge 2.
    const Vector3& GetFaceNormal() const { return normal_; }
    int GetDominantAxis() const { return axis_; }

private:
    // The channel's coordinates at a corner, or the shared zero coordinate.
    const Vector3& TextureCorner(unsigned channel, int corner) const;
    bool ChannelExists(unsigned channel) const;
    const Normal& NormalCorner(int corner) const;
    // The stored corner tangent when finite, else the unit first edge.
    Vector3 TangentCorner(unsigned channel, int corner) const;
    struct PlaneTerms;

    const MeshData* data_;
    std::uint32_t index_;
    CornerIndices corners_;
    CornerIndices normalCorners_;
    Vector3 edge1_;
    Vector3 edge2_;
    Vector3 normal_;
    std::int32_t subMeshAddress_ = 0;
    std::int16_t subMaterialIndex_ = 0;
    std::uint8_t hasSubMaterial_ = 0;
    std::uint8_t axis_ = 0;
    float e11_ = 0.0f;
    float e22_ = 0.0f;
    float e12_ = 0.0f;
    float inverseDeterminant_ = 0.0f;
};

} // namespace Orvex
