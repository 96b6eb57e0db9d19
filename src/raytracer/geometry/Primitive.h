#pragma once
// The surface patch a hit lands on, addressed by a surface parameter (u, v).
// Every vector answer is in object space.
#include "foundation/Ray.h"
#include "foundation/Vector.h"

namespace Orvex {

// What GetEdge answers for a primitive without edges.
inline constexpr Vector3 kNoEdge{};

class Primitive {
public:
    virtual ~Primitive() = default;

    virtual Point GetPosition(const Vector2& uv) const = 0;
    // Interpolated, not necessarily of unit length.
    virtual Normal GetShadingNormal(const Vector2& uv) const = 0;
    // Unit face normal.
    virtual Normal GetGeometricNormal() const = 0;
    // True when GetShadingNormal answers GetGeometricNormal everywhere, so that a caller holding
    // the geometric normal in some space holds the shading normal too.
    virtual bool ShadesFlat() const { return false; }
    // (u, v, q) of the channel at uv.
    virtual Vector3 GetTextureCoordinate(const Vector2& uv, unsigned channel) const = 0;
    // Perspective-correct (u, v, 1), or (u, v, 0) without the channel.
    virtual Vector3 GetProjectedTextureCoordinate(const Vector2& uv, unsigned channel) const = 0;
    // Direction in which the channel's first coordinate grows; constant over the primitive.
    virtual Vector3 GetTangent(const Vector2& uv, unsigned channel) const = 0;
    // From per-corner tangents; GetTangent's answer where there are none.
    virtual Vector3 GetSmoothTangent(const Vector2& uv, unsigned channel) const = 0;
    // Changes when u (or v) goes from 0 to 1.
    virtual Vector3 GetTextureDifferenceU(unsigned channel) const = 0;
    virtual Vector3 GetTextureDifferenceV(unsigned channel) const = 0;
    virtual Vector3 GetPositionDifferenceU() const = 0;
    virtual Vector3 GetPositionDifferenceV() const = 0;
    virtual Normal GetNormalDifferenceU() const = 0;
    virtual Normal GetNormalDifferenceV() const = 0;
    // 0: first edge, 1: second edge, 2: unnormalised face normal; owned by the
    // primitive (kNoEdge for one without edges).
    virtual const Vector3* GetEdge(int index) const = 0;
    // Surface parameter where the line meets the primitive's plane.
    virtual Vector2 GetPlaneParameter(const BasicRay& line) const = 0;
    // The plane parameters of two lines at once, so a primitive can share the work between them;
    // geometricNormal is the primitive's own GetGeometricNormal, which the caller has already.
    virtual std::pair<Vector2, Vector2> GetPlaneParameters(const Normal& /*geometricNormal*/, const BasicRay& first,
                                                           const BasicRay& second) const
    {
        return {GetPlaneParameter(first), GetPlaneParameter(second)};
    }
};

} // namespace Orvex
