/*
 * Tests world points against a chain of section planes, from the one in effect for the node
 * outwards through the enclosing groups. A point survives only if every plane keeps it, so both
 * functions stop early: one at the first plane that cuts, the other once no element is left.
 */
#include "geometry/SectionPlaneClip.h"

#include "scene/SceneNode.h"
#include "scene/SectionPlane.h"

namespace Orvex {

namespace {

constexpr float kKeepDistance = 1e-4f;

// The plane that applies after this one: the one in effect for the parent of
// the group that holds it.
SectionPlane* NextPlane(const SectionPlane& plane)
{
    // Continues from the group's parent, since asking the group itself could return this plane
    // again and never end the walk.
    SceneNode* const group = plane.GetParent();
    if (group == nullptr)
        return nullptr;
    SceneNode* const above = group->GetParent();
    return above != nullptr ? above->GetSectionPlane() : nullptr;
}

} // namespace

bool IsClippedBySectionPlanes(const Point& worldPoint, SceneNode& node)
{
    for (const SectionPlane* plane = node.GetSectionPlane(); plane != nullptr; plane = NextPlane(*plane)) {
        const Vector4& p = plane->GetWorldPlane();
        const float value = p.x * worldPoint.x + p.y * worldPoint.y + p.z * worldPoint.z + p.w;
        // Negated so that a NaN value counts as cut. With plane (0, 0, 1, 0), a point at z =
        // 0.00005 is cut and one at z = 0.001 goes on to the next plane.
        if (!(value >= kKeepDistance))
            return true;
    }
    return false;
}

void ClipPacketBySectionPlanes(const PacketVector& worldPoints, SceneNode& node, Mask4& mask)
{
    // Starts from the caller's mask, so elements already cleared stay cleared.
    __m128 keep = AsFloats(mask);
    for (const SectionPlane* plane = node.GetSectionPlane(); plane != nullptr && _mm_movemask_ps(keep) != 0;
         plane = NextPlane(*plane)) {
        const Vector4& p = plane->GetWorldPlane();
        __m128 value = _mm_mul_ps(_mm_set1_ps(p.x), worldPoints.x);
        value = _mm_add_ps(value, _mm_mul_ps(_mm_set1_ps(p.y), worldPoints.y));
        value = _mm_add_ps(value, _mm_mul_ps(_mm_set1_ps(p.z), worldPoints.z));
        value = _mm_add_ps(value, _mm_set1_ps(p.w));
        keep = _mm_and_ps(keep, _mm_cmpgt_ps(value, _mm_set1_ps(kKeepDistance)));
    }
    mask = AsMask(keep);
}

} // namespace Orvex
