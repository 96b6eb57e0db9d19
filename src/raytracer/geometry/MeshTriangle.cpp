/*
 * Answers the surface queries of one mesh face by blending corner values, read through its indices
 * from the mesh data, which must outlive the triangle. The order of calls matters: ComputeEdges
 * fills the edges and normal, Prepare derives the tangent terms and dominant axis from them, and
 * MakeTriangleRecord then packs the result for the intersection test. When points move, the same
 * steps have to run again.
 */
#include "geometry/MeshTriangle.h"

#include "geometry/MeshData.h"
#include "geometry/SpaceTransforms.h"
#include "geometry/VectorChecks.h"

#include <cfloat>
#include <cmath>

namespace Orvex {

namespace {

// The coordinate of a corner that has none, shared by every triangle.
constexpr Vector3 kZeroCoordinate{};

float Finite(float value)
{
    // A line parallel to the plane or a zero determinant yields NaN or an infinity; mapping them
    // to 0 and plus or minus FLT_MAX keeps the plane parameters finite.
    if (std::isnan(value))
        return 0.0f;
    if (std::isinf(value))
        return value > 0.0f ? FLT_MAX : -FLT_MAX;
    return value;
}

Vector3 Blend(const Vector2& uv, const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    // Nothing is clamped, so a uv outside the face extrapolates over its plane: (1.5, 0) gives
    // corner 0 the weight -0.5.
    const float w = 1.0f - uv.x - uv.y;
    return w * p0 + uv.x * p1 + uv.y * p2;
}

} // namespace

MeshTriangle::MeshTriangle(const MeshData& data, std::uint32_t index, const CornerIndices& corners,
                           const CornerIndices& normalCorners)
    : MeshTriangle(data, index, corners, normalCorners, EdgesLater{})
{
    ComputeEdges();
}

MeshTriangle::MeshTriangle(const MeshData& data, std::uint32_t index, const CornerIndices& corners,
                           const CornerIndices& normalCorners, EdgesLater)
    : data_(&data), index_(index), corners_(corners), normalCorners_(normalCorners)
{
}

void MeshTriangle::ComputeEdges()
{
    const Point& p0 = GetPoint(0);
    edge1_ = GetPoint(1) - p0;
    edge2_ = GetPoint(2) - p0;
    normal_ = CrossProduct(edge1_, edge2_);
}

const Point& MeshTriangle::GetPoint(int corner) const { return data_->points[corners_[corner]]; }

const Normal& MeshTriangle::NormalCorner(int corner) const { return data_->normals[normalCorners_[corner]]; }

bool MeshTriangle::ChannelExists(unsigned channel) const
{
    const auto& channels = data_->textureChannels;
    return channel < channels.size() && !channels[channel].empty();
}

const Vector3& MeshTriangle::TextureCorner(unsigned channel, int corner) const
{
    const auto& corners = data_->textureCorners;
    if (channel >= corners.size() || corners[channel].empty() || channel >= data_->textureChannels.size())
        return kZeroCoordinate;
    // A corner list that is not empty must have an entry for this triangle, since index_ is not
    // checked here. The corner value is: kNoCorner, the largest 32-bit value, fails the size test
    // and reads as zero.
    const std::uint32_t k = corners[channel][index_][corner];
    const auto& coordinates = data_->textureChannels[channel];
    return k < coordinates.size() ? coordinates[k] : kZeroCoordinate;
}

Vector3 MeshTriangle::TangentCorner(unsigned channel, int corner) const
{
    const auto& tangents = data_->cornerTangents[channel];
    // Three entries per triangle in one flat list: corner 2 of triangle 4 is entry 14. A
    // non-finite entry is replaced on its own, as it would otherwise spread through the blend to
    // the whole face.
    const std::size_t k = 3 * static_cast<std::size_t>(index_) + static_cast<std::size_t>(corner);
    if (k < tangents.size() && IsFiniteVector(tangents[k]))
        return tangents[k];
    return NormaliseInDouble(edge1_);
}

Point MeshTriangle::GetPosition(const Vector2& uv) const { return Blend(uv, GetPoint(0), GetPoint(1), GetPoint(2)); }

bool MeshTriangle::ShadesFlat() const { return data_->normals.empty(); }

Normal MeshTriangle::GetShadingNormal(const Vector2& uv) const
{
    if (ShadesFlat())
        return GetGeometricNormal();
    // The blend is not renormalised: halfway between (1, 0, 0) and (0, 1, 0) it is (0.5, 0.5, 0),
    // about 0.71 long.
    return Blend(uv, NormalCorner(0), NormalCorner(1), NormalCorner(2));
}

Normal MeshTriangle::GetGeometricNormal() const { return NormaliseInDouble(normal_); }

Vector3 MeshTriangle::GetTextureCoordinate(const Vector2& uv, unsigned channel) const
{
    if (!ChannelExists(channel))
        return {uv.x, uv.y, 0.0f};
    return Blend(uv, TextureCorner(channel, 0), TextureCorner(channel, 1), TextureCorner(channel, 2));
}

Vector3 MeshTriangle::GetProjectedTextureCoordinate(const Vector2& uv, unsigned channel) const
{
    if (!ChannelExists(channel))
        return {uv.x, uv.y, 0.0f};
    const Vector3& t0 = TextureCorner(channel, 0);
    const Vector3& t1 = TextureCorner(channel, 1);
    const Vector3& t2 = TextureCorner(channel, 2);
    const float u = uv.x;
    const float v = uv.y;
    const float w = 1.0f - u - v;
    // Each corner's z acts as its weight, and dividing by d makes the weights sum to one: halfway
    // between x = 0, z = 1 and x = 1, z = 3 the result is 1.5 / 2 = 0.75, not 0.5. Equal z values
    // give the plain blend.
    const float d = w * t0.z + u * t1.z + v * t2.z;
    return {(w * t0.x * t0.z + u * t1.x * t1.z + v * t2.x * t2.z) / d,
            (w * t0.y * t0.z + u * t1.y * t1.z + v * t2.y * t2.z) / d, 1.0f};
}

Vector3 MeshTriangle::GetTangent(const Vector2&, unsigned channel) const
{
    float ta = 0.0f;
    float tb = 1.0f;
    float tc = 0.0f;
    if (ChannelExists(channel)) {
        ta = TextureCorner(channel, 0).x;
        tb = TextureCorner(channel, 1).x;
        tc = TextureCorner(channel, 2).x;
    }
    // The gradient of the texture's x over the face, solved from its changes along both edges. It
    // is not unit: edges (2, 0, 0) and (0, 1, 0) with x rising by 1 along the first give (0.5, 0,
    // 0).
    const Vector3 alongU = (e12_ * edge2_ - e22_ * edge1_) * (tb - ta);
    const Vector3 alongV = (e12_ * edge1_ - e11_ * edge2_) * (tc - ta);
    return inverseDeterminant_ * (alongU + alongV);
}

Vector3 MeshTriangle::GetSmoothTangent(const Vector2& uv, unsigned channel) const
{
    const auto& tangents = data_->cornerTangents;
    if (channel >= tangents.size() || tangents[channel].empty())
        return GetTangent(uv, channel);
    return Blend(uv, TangentCorner(channel, 0), TangentCorner(channel, 1), TangentCorner(channel, 2));
}

Vector3 MeshTriangle::GetTextureDifferenceU(unsigned channel) const
{
    return TextureCorner(channel, 1) - TextureCorner(channel, 0);
}

Vector3 MeshTriangle::GetTextureDifferenceV(unsigned channel) const
{
    return TextureCorner(channel, 2) - TextureCorner(channel, 0);
}

Normal MeshTriangle::GetNormalDifferenceU() const
{
    return data_->normals.empty() ? Normal{} : NormalCorner(1) - NormalCorner(0);
}

Normal MeshTriangle::GetNormalDifferenceV() const
{
    return data_->normals.empty() ? Normal{} : NormalCorner(2) - NormalCorner(0);
}

const Vector3* MeshTriangle::GetEdge(int index) const
{
    switch (index) {
    case 0:
        return &edge1_;
    case 1:
        return &edge2_;
    case 2:
        return &normal_;
    default:
        return &kNoEdge;
    }
}

// What meeting the plane of a triangle with a given unit normal shares between lines: the
// first corner, the plane's offset along the normal and the edges on the two axes the
// dominant one leaves (indexed from arrays, not by branching on the axis).
struct MeshTriangle::PlaneTerms {
    // det is the normal's component on the dominant axis, the largest of the three, so dividing by
    // it loses the least precision. Prepare must have set axis_.
    PlaneTerms(const MeshTriangle& triangle, const Normal& normal)
        : n(normal), p0(triangle.GetPoint(0)), offset(Dot(n, p0)), ku((triangle.axis_ + 1) % 3),
          kv((triangle.axis_ + 2) % 3), e1{triangle.edge1_.x, triangle.edge1_.y, triangle.edge1_.z},
          e2{triangle.edge2_.x, triangle.edge2_.y, triangle.edge2_.z}, det(e1[ku] * e2[kv] - e1[kv] * e2[ku])
    {
    }

    // Where the line meets the plane.
    Vector2 Meet(const BasicRay& line) const
    {
        const float t = (offset - Dot(n, line.origin)) / Dot(n, line.direction);
        const Vector3 d = line.origin + t * line.direction - p0;
        const float r[3] = {d.x, d.y, d.z};
        // Cramer's rule on d = u e1 + v e2 in the two kept axes: e1 = (2, 0), e2 = (0, 4), d = (1,
        // 1) give det 8, u = 0.5 and v = 0.25.
        const float u = (e2[kv] * r[ku] - e2[ku] * r[kv]) / det;
        const float v = (e1[ku] * r[kv] - e1[kv] * r[ku]) / det;
        return {Finite(u), Finite(v)};
    }

    // References, so the normal passed in has to outlive the terms. The initialisers run in this
    // order of declaration and later ones read earlier ones, so the fields cannot be reordered
    // freely.
    const Normal& n;
    const Point& p0;
    float offset;
    int ku;
    int kv;
    float e1[3];
    float e2[3];
    float det;
};

Vector2 MeshTriangle::GetPlaneParameter(const BasicRay& line) const
{
    const Normal n = GetGeometricNormal();
    return PlaneTerms(*this, n).Meet(line);
}

std::pair<Vector2, Vector2> MeshTriangle::GetPlaneParameters(const Normal& geometricNormal, const BasicRay& first,
                                                             const BasicRay& second) const
{
    const PlaneTerms terms(*this, geometricNormal);
    return {terms.Meet(first), terms.Meet(second)};
}

void MeshTriangle::Prepare()
{
    e11_ = Dot(edge1_, edge1_);
    e22_ = Dot(edge2_, edge2_);
    e12_ = Dot(edge1_, edge2_);
    inverseDeterminant_ = 1.0f / (e12_ * e12_ - e11_ * e22_);
    float best = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float magnitude = std::fabs(normal_[k]);
        if (magnitude > best) {
            best = magnitude;
            axis_ = static_cast<std::uint8_t>(k);
        }
    }
}

bool MeshTriangle::IsValid() const
{
    // NaN also fails the second test, as does a normal so short that its squared length underflows
    // to zero.
    return !IsNearlyCollinear(GetPoint(0), GetPoint(1), GetPoint(2)) && Dot(normal_, normal_) > 0.0f;
}

void MeshTriangle::SetSubMesh(std::int32_t address, std::uint64_t subMaterialIndex)
{
    subMeshAddress_ = address;
    // 65535 becomes -1 and 65537 becomes 1. The separate flag tells index 0 from no sub-material.
    subMaterialIndex_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(subMaterialIndex));
    hasSubMaterial_ = 1;
}

MeshTriangleRecord MakeTriangleRecord(MeshTriangle& triangle)
{
    const Vector3& n = triangle.GetFaceNormal();
    const Vector3& e1 = *triangle.GetEdge(0);
    const Vector3& e2 = *triangle.GetEdge(1);
    const Point& p0 = triangle.GetPoint(0);
    const int k = triangle.GetDominantAxis();
    const int ku = (k + 1) % 3;
    const int kv = (k + 2) % 3;
    const float c = 1.0f / n[k];

    MeshTriangleRecord record;
    record.flags = static_cast<std::uint8_t>(k);
    if (!(c >= 0.0f))
        record.flags |= MeshTriangleRecord::kFlipped;
    if (n[ku] == 0.0f && n[kv] == 0.0f)
        record.flags |= MeshTriangleRecord::kAxisAligned;
    record.nu = c * n[ku];
    record.nv = c * n[kv];
    record.au = p0[ku];
    record.av = p0[kv];
    // The plane's equation divided by n[k]: n = (1, 0, 2) and p0 = (4, 0, 3) give nu = 0.5 and nd
    // = 0.5 * 4 + 3 = 5.
    record.nd = record.av * record.nv + record.nu * record.au + p0[k];
    // n[k] is also the determinant of the projected edges, so with it divided out u and v follow
    // from products alone.
    record.b1u = c * e1[ku];
    record.b1v = c * e1[kv];
    record.b2u = c * e2[ku];
    record.b2v = c * e2[kv];
    record.triangle = &triangle;
    return record;
}

} // namespace Orvex
