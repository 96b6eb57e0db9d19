/*
 * Finds where rays, single or in packets of four, meet an infinite plane and turns the world-space
 * point into a position along two in-plane axes. The constructor fixes those axes, the frame built
 * from them and the plane's foot point, so that GetPosition undoes SurfaceParameter. Both hit
 * tests apply the same limits and section-plane clipping, and write to the ray or packet only
 * after a hit has passed them; a change to one belongs in the other too.
 */
#include "geometry/PlanePrimitive.h"

#include "geometry/Intersectable.h"
#include "geometry/PlaneEquation.h"
#include "geometry/SectionPlaneClip.h"
#include "geometry/SpaceTransforms.h"
#include "geometry/VectorChecks.h"
#include "scene/RenderSettings.h"

#include <cfloat>
#include <cmath>

namespace Orvex {

namespace {

// Hits nearer than this are the plane's own surface.
constexpr float kSelfDistance = 1e-5f;

// n x (1, 0, 0), or n x (0, 1, 0) when the normal lies along the x axis.
Vector3 FirstAxis(const Normal& n)
{
    Vector3 c{0.0f, n.z, -n.y};
    // The normal (0, 0, 1) gives (0, 1, 0) at once; (1, 0, 0) makes the first product zero, so the
    // second yields (0, 0, 1).
    if (Length(c) < 1e-5f)
        c = {-n.z, 0.0f, n.x};
    return Normalise(c);
}

bool ClipsSections(const Ray& ray) { return ray.IsPrimary() && GetRenderSettings().GetSectionPlanesEnabled(); }

float PlaneDistance(const Normal& n, float d, const BasicRay& ray)
{
    return (d - Dot(n, ray.origin)) / Dot(n, ray.direction);
}

} // namespace

PlanePrimitive::PlanePrimitive(const Normal& normal, float offset)
    : normal_(MakePlaneEquation(normal, offset).normal), offset_(offset)
{
    u_ = FirstAxis(normal_);
    v_ = Cross(normal_, u_);
    frame_ = TransformPair::FromMatrix(
        {u_.x, u_.y, u_.z, v_.x, v_.y, v_.z, normal_.x, normal_.y, normal_.z, 0.0f, 0.0f, 0.0f});
    origin_ = normal_ * offset_;
}

Point PlanePrimitive::GetPosition(const Vector2& uv) const
{
    return origin_ + TransformPoint(frame_.forward, {uv.x, uv.y, 0.0f});
}

Vector2 PlanePrimitive::SurfaceParameter(const Point& p) const
{
    // The frame has no translation, and the plane's offset from the origin lies along the normal,
    // so it ends up in local.z, which is dropped; GetPosition adds it back through origin_.
    const Point local = TransformPoint(frame_.inverse, p);
    return {local.x, local.y};
}

Vector2 PlanePrimitive::GetPlaneParameter(const BasicRay& line) const
{
    float t = PlaneDistance(normal_, offset_, line);
    if (!IsFiniteComponent(t))
        t = std::copysign(FLT_MAX, t);
    return SurfaceParameter(line.GetPoint(t));
}

bool PlanePrimitive::Intersect(Ray& ray, Intersectable& object) const
{
    if (ray.StartsOn(&object, this))
        return false;
    const float t = PlaneDistance(normal_, offset_, ray);
    // A ray lying in the plane gives t = 0 / 0 = NaN, which fails the comparisons and, through the
    // negation, counts as a miss. At equal distance the earlier hit stays.
    if (!(t > kSelfDistance && t >= ray.minDistance && t <= ray.maxDistance && t < ray.hitDistance))
        return false;
    const Point p = ray.GetPoint(t);
    if (ClipsSections(ray) && IsClippedBySectionPlanes(p, object.GetSceneNode()))
        return false;
    ray.hitDistance = t;
    ray.hitObject = &object;
    ray.hitPrimitive = const_cast<PlanePrimitive*>(this);
    ray.surfaceParameter = SurfaceParameter(p);
    // The any-hit test has to come before the casts: only for such rays is the object treated as a
    // ProbeRay.
    if (opaque_ && ray.IsAnyHit() && !static_cast<const ProbeRay&>(ray).ignoreOpacity)
        static_cast<ProbeRay&>(ray).blocked = true;
    return true;
}

Mask4 PlanePrimitive::IntersectPacket(RayPacket4& packet, Intersectable& object) const
{
    const PacketVector origins = PacketOrigins(packet);
    const PacketVector directions = PacketDirections(packet);
    const auto dot = [this](const PacketVector& v) {
        __m128 r = _mm_mul_ps(_mm_set1_ps(normal_.x), v.x);
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(normal_.y), v.y));
        return _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(normal_.z), v.z));
    };
    const __m128 t = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(offset_), dot(origins)), dot(directions));

    const RayHit self{&object, const_cast<PlanePrimitive*>(this)};
    const Mask4 starts{packet.originHits[0] == self ? ~0u : 0u, packet.originHits[1] == self ? ~0u : 0u,
                       packet.originHits[2] == self ? ~0u : 0u, packet.originHits[3] == self ? ~0u : 0u};
    // NaN compares false here as well, so rays lying in the plane drop out as in Intersect.
    __m128 hit = _mm_andnot_ps(AsFloats(starts), _mm_cmple_ps(t, packet.maxDistance));
    hit = _mm_and_ps(hit, _mm_cmple_ps(packet.minDistance, t));
    hit = _mm_and_ps(hit, _mm_cmplt_ps(t, packet.hitDistance));
    hit = _mm_and_ps(hit, _mm_cmpgt_ps(t, _mm_set1_ps(kSelfDistance)));
    if (_mm_movemask_ps(hit) == 0)
        return Mask4{};
    const PacketVector points = origins + directions * t;
    // The first ray answers for all four, so a packet must not mix primary rays with others.
    if (ClipsSections(*packet.rays[0])) {
        Mask4 kept = AsMask(hit);
        ClipPacketBySectionPlanes(points, object.GetSceneNode(), kept);
        hit = AsFloats(kept);
    }
    const int bits = _mm_movemask_ps(hit);
    if (bits == 0)
        return Mask4{};

    const PacketVector local = TransformPoints(frame_.inverse, points);
    // Points were computed for the missing lanes too; the blends keep those lanes' old values.
    packet.hitDistance = _mm_blendv_ps(packet.hitDistance, t, hit);
    packet.surfaceU = _mm_blendv_ps(packet.surfaceU, local.x, hit);
    packet.surfaceV = _mm_blendv_ps(packet.surfaceV, local.y, hit);
    for (int i = 0; i < 4; ++i)
        if ((bits & (1 << i)) != 0)
            packet.hits[i] = self;
    if (opaque_)
        packet.doneMask |= AsMask(hit) & packet.opacityTestMask;
    return AsMask(hit);
}

} // namespace Orvex
