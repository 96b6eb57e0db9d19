/*
 * Keeps a plane in local and world coordinates and tells callers when a change to it alters the
 * scene. The world plane is derived from the local one and the node's world transform, so it is
 * recomputed after either changes. New values or a new transform count as SceneChanged only while
 * the plane is in effect, that is, while the walk up from this node finds it as the first plane
 * held.
 */
#include "scene/SectionPlane.h"


#include <utility>

namespace Orvex {

SectionPlane::SectionPlane(const Interface::SectionPlane& message)
    : localPlane_(message.a, message.b, message.c, message.d), worldPlane_(localPlane_)
{
    SetAddress(message.address);
}

SectionPlane::~SectionPlane() = default;

SceneChangeInvalidation SectionPlane::Detach(NodeTable& nodeTable)
{
    SceneChangeInvalidation bits;
    if (IsInEffect()) {
        // Must precede the base Detach, which cuts the parent link that this walk and the
        // IsInEffect test follow.
        SetSectionPlane(nullptr);
        bits = SceneChangeInvalidation::SceneChanged;
    }
    const SceneChangeInvalidation detached = SceneNode::Detach(nodeTable); // may destroy this plane
    return bits | detached;
}

SceneChangeInvalidation SectionPlane::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<SectionPlane*>(&incoming);
    // Replacement destroys this plane, so no member may be touched after it.
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);

    bool changed = false;
    for (float Vector4::*value : {&Vector4::x, &Vector4::y, &Vector4::z, &Vector4::w}) {
        if (localPlane_.*value != other->localPlane_.*value) {
            std::swap(localPlane_.*value, other->localPlane_.*value);
            changed = true;
        }
    }
    if (!changed)
        return 0;
    UpdateWorldPlane();
    return IsInEffect() ? SceneChangeInvalidation::SceneChanged : 0;
}

SceneChangeInvalidation SectionPlane::NodeTransformChanged()
{
    SceneChangeInvalidation bits;
    UpdateWorldPlane();
    if (IsInEffect())
        bits |= SceneChangeInvalidation::SceneChanged;
    return bits;
}

void SectionPlane::UpdateWorldPlane()
{
    const TransformPair& world = GetWorldTransform();
    const Vector3 normal(localPlane_.x, localPlane_.y, localPlane_.z);
    // The inverse transpose keeps the normal perpendicular to the plane under uneven scaling.
    // Local plane (0, 0, 1, -2) under a scale of 2: the normal becomes (0, 0, 0.5), the point (0,
    // 0, 2) moves to (0, 0, 4) and d is -2, which describes z = 4.
    const Vector3 worldNormal = TransformByTranspose(world.inverse, normal);
    // The point of the plane nearest the origin; for a unit normal that is -d times the normal.
    const float lengthSquared = Dot(normal, normal);
    const Point onPlane = lengthSquared > 0.0f ? normal * (-localPlane_.w / lengthSquared) : Point();
    const Point worldPoint = TransformPoint(world.forward, onPlane);
    worldPlane_ = {worldNormal.x, worldNormal.y, worldNormal.z, -Dot(worldNormal, worldPoint)};
}

SceneChangeInvalidation SectionPlane::Activate()
{
    if (GetParent() == nullptr)
        return 0;
    // Comparing the lookups gives 0 when this plane was already in effect or no ancestor keeps
    // planes.
    SectionPlane* const before = GetSectionPlane();
    SetSectionPlane(this);
    return GetSectionPlane() != before ? SceneChangeInvalidation::SceneChanged : 0;
}

} // namespace Orvex
