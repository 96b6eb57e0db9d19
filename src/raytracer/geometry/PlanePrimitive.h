#pragma once
// The one primitive of an infinite plane n·p = d (n of unit length). Its
// surface parameter is the point's position on the plane: the distances along
// the in-plane axes U and V, fixed when the plane is built.
#include "foundation/RayPacket4.h"
#include "geometry/Primitive.h"
#include "scene/TransformPair.h"

namespace Orvex {

class PlanePrimitive final : public Primitive {
public:
    // A non-zero normal is made unit; the offset is the plane's distance from
    // the origin along it.
    PlanePrimitive(const Normal& normal, float offset);

    Point GetPosition(const Vector2& uv) const override;
    Normal GetShadingNormal(const Vector2&) const override { return normal_; }
    Normal GetGeometricNormal() const override { return normal_; }
    Vector3 GetTextureCoordinate(const Vector2& uv, unsigned) const override { return {uv.x, uv.y, 0.0f}; }
    Vector3 GetProjectedTextureCoordinate(const Vector2& uv, unsigned) const override { return {uv.x, uv.y, 0.0f}; }
    Vector3 GetTangent(const Vector2&, unsigned) const override { return u_; }
    Vector3 GetSmoothTangent(const Vector2&, unsigned) const override { return u_; }
    Vector3 GetTextureDifferenceU(unsigned) const override { return {}; }
    Vector3 GetTextureDifferenceV(unsigned) const override { return {}; }
    Vector3 GetPositionDifferenceU() const override { return {}; }
    Vector3 GetPositionDifferenceV() const override { return {}; }
    Normal GetNormalDifferenceU() const override { return {}; }
    Normal GetNormalDifferenceV() const override { return {}; }
    const Vector3* GetEdge(int) const override { return &kNoEdge; }
    // An infinite or NaN line distance becomes FLT_MAX with its sign.
    Vector2 GetPlaneParameter(const BasicRay& line) const override;

    // World-space tests. A ray that starts on this plane never hits it; hits
    // nearer than 1e-5 are refused too.
    bool Intersect(Ray& ray, Intersectable& object) const;
    Mask4 IntersectPacket(RayPacket4& packet, Intersectable& object) const;

    // Both sides' materials are opaque: any-hit rays stop at the plane.
    void SetOpaque(bool opaque) { opaque_ = opaque; }
    bool IsOpaque() const { return opaque_; }
    const Vector3& GetAxisU() const { return u_; }
    const Vector3& GetAxisV() const { return v_; }
    float GetOffset() const { return offset_; }

private:
    Vector2 SurfaceParameter(const Point& p) const;

    Normal normal_;
    float offset_;
    Vector3 u_;
    Vector3 v_;
    // Rows U, V, n, no translation.
    TransformPair frame_;
    Point origin_;
    bool opaque_ = false;
};

} // namespace Orvex
