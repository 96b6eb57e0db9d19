/*
 * Turns normalised image positions into world-space eye rays, each with two neighbour rays one
 * pixel step away. Rays take position and axes from the derived world fields, so UpdateDerived
 * must run after any change to those values or to the node's world transform; plane size, offsets,
 * scale, mode and depth range are read straight from the stored values. An update from another
 * camera exchanges values and reports a scene change only if this camera is active. When the
 * active camera is detached, a successor is chosen before the base class lets go of the node.
 */
#include "scene/Camera.h"

#include "foundation/Ray.h"
#include "scene/NodeTable.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace Orvex {

namespace {

// Returns true when the two differed. After the swap the incoming object holds the old value. A
// NaN float is unequal even to itself, so it counts as a change on every update.
template <class T>
bool ExchangeIfDifferent(T& mine, T& theirs)
{
    if (mine == theirs)
        return false;
    std::swap(mine, theirs);
    return true;
}

// The product of two floats is exact in double, so nearly parallel vectors lose far less to
// cancellation than they would in float.
Vector3 CrossInDouble(const Vector3& p, const Vector3& q)
{
    const double px = p.x, py = p.y, pz = p.z, qx = q.x, qy = q.y, qz = q.z;
    return {static_cast<float>(py * qz - pz * qy), static_cast<float>(pz * qx - px * qz),
            static_cast<float>(px * qy - py * qx)};
}

Vector3 ToVector(const Interface::Point3& p)
{
    return {p.x, p.y, p.z};
}

// An axis without a direction (zero, not finite, or beyond float range when squared) would turn
// every primary ray into NaNs or zeros: such a message is refused.
Vector3 UnitAxis(const Interface::Point3& p, const char* name)
{
    const Vector3 unit = Normalise(ToVector(p));
    const float lengthSquared = Dot(unit, unit);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. A
    // usable axis gives about 1; a zero vector gives 0 or NaN.
    if (!(lengthSquared > 0.5f && lengthSquared < 2.0f))
        throw std::invalid_argument(std::string("Camera ") + name + " vector cannot be normalised");
    return unit;
}

} // namespace

// Values is filled by position, so the order here must match its field order; two swapped floats
// would still compile. The axes are checked before the delegated constructor runs, and up is
// checked first, so it is the one named if both are bad.
Camera::Camera(const Interface::Camera& message)
    : Camera(Values{ToVector(message.position), UnitAxis(message.up, "up"), UnitAxis(message.direction, "direction"),
                    message.imagePlaneUnit, message.imagePlaneWidth, message.imagePlaneHeight,
                    message.imagePlaneDepth, message.xOffset, message.yOffset, message.scale, message.mode,
                    message.depthNear, message.depthFar})
{
    SetAddress(message.address);
}

// Stores the axes as given, without the check made for messages; UpdateDerived normalises only the
// world copies.
Camera::Camera(const Point& position, const Vector3& up, const Vector3& direction, float imagePlaneUnit,
               float imagePlaneWidth, float imagePlaneHeight, float imagePlaneDepth, std::int32_t mode)
    : Camera(Values{position, up, direction, imagePlaneUnit, imagePlaneWidth, imagePlaneHeight, imagePlaneDepth,
                    0.0f, 0.0f, 1.0f, mode, 0.0f, 3.4028235e38f})
{
}

Camera::Camera(const Values& values) : values_(values)
{
    UpdateDerived();
}

Camera::~Camera() = default;

bool Camera::IsActive() const
{
    return GetActiveCamera() == this;
}

// The successor has to be found while this camera is still alive, and no member may be touched
// after the base call, so the result is gathered in a local.
SceneChangeInvalidation Camera::Detach(NodeTable& nodeTable)
{
    SceneChangeInvalidation bits;
    if (IsActive()) {
        // The camera with the highest other address takes over.
        Camera* successor = nullptr;
        const auto& entries = nodeTable.Entries();
        // Walks from the highest address down. With cameras at 3, 7 and 9, detaching an active 9
        // selects 7, and detaching an active 3 selects 9. Nodes of other classes fail the cast and
        // are passed over.
        for (auto entry = entries.rbegin(); entry != entries.rend() && successor == nullptr; ++entry) {
            auto* const camera = dynamic_cast<Camera*>(entry->second.Get());
            if (camera != nullptr && camera != this)
                successor = camera;
        }
        if (successor != nullptr)
            SetActiveCamera(*successor);
        else
            ClearActiveCamera();
        bits = SceneChangeInvalidation::SceneChanged;
    }
    const SceneChangeInvalidation detached = SceneNode::Detach(nodeTable); // may destroy this camera
    return bits | detached;
}

SceneChangeInvalidation Camera::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<Camera*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);

    Values& mine = values_;
    Values& theirs = other->values_;
    bool moved = ExchangeIfDifferent(mine.position, theirs.position);
    // The non-short-circuit |= matters: with || the remaining fields would not be exchanged once
    // one had differed.
    moved |= ExchangeIfDifferent(mine.up, theirs.up);
    moved |= ExchangeIfDifferent(mine.direction, theirs.direction);
    ExchangeIfDifferent(mine.imagePlaneUnit, theirs.imagePlaneUnit); // read by nothing: no change
    if (moved) {
        // Has to come before the refresh below, so that whatever reads this camera's world axes
        // there sees the new ones.
        UpdateDerived();
        if (IsActive())
            TurnFacingNodesToActiveCamera();
        else
            GetGlobalScene().UpdateWorldTransform(false);
    }
    bool changed = ExchangeIfDifferent(mine.imagePlaneWidth, theirs.imagePlaneWidth);
    changed |= ExchangeIfDifferent(mine.imagePlaneHeight, theirs.imagePlaneHeight);
    changed |= ExchangeIfDifferent(mine.imagePlaneDepth, theirs.imagePlaneDepth);
    if (mine.xOffset != theirs.xOffset || mine.yOffset != theirs.yOffset) {
        std::swap(mine.xOffset, theirs.xOffset);
        std::swap(mine.yOffset, theirs.yOffset);
        changed = true;
    }
    changed |= ExchangeIfDifferent(mine.scale, theirs.scale);
    changed |= ExchangeIfDifferent(mine.mode, theirs.mode);
    changed |= ExchangeIfDifferent(mine.depthNear, theirs.depthNear);
    changed |= ExchangeIfDifferent(mine.depthFar, theirs.depthFar);
    // An inactive camera still keeps its new values but reports 0, as the image does not depend on
    // it. A new width on the active camera reports SceneChanged; a new imagePlaneUnit alone does
    // not.
    return (moved || changed) && IsActive() ? SceneChangeInvalidation::SceneChanged : 0;
}

// The derived fields are refreshed for inactive cameras too, because Detach can make one of them
// active without recomputing anything.
SceneChangeInvalidation Camera::NodeTransformChanged()
{
    SceneChangeInvalidation bits;
    UpdateDerived();
    if (IsActive()) {
        bits |= SceneChangeInvalidation::SceneChanged;
        // Nodes facing the camera turn with it; the tree is rebuilt after any move of its node.
        Scene& scene = GetGlobalScene();
        scene.UpdateWorldTransform(false);
        scene.ChildChanged();
    }
    return bits;
}

// The axes are normalised again because the node's transform may scale: direction (0, 0, -1) under
// a scale of 2 becomes (0, 0, -2) and then returns to unit length.
void Camera::UpdateDerived()
{
    const Matrix3x4& world = GetWorldTransform().forward;
    worldPosition_ = TransformPoint(world, values_.position);
    worldUp_ = Normalise(TransformDirection(world, values_.up));
    worldDirection_ = Normalise(TransformDirection(world, values_.direction));
    // Right is direction × up: (0, 0, -1) × (0, 1, 0) gives (1, 0, 0). It has unit length only
    // when the two are perpendicular.
    worldRight_ = CrossInDouble(worldDirection_, worldUp_);
}

void Camera::GeneratePrimaryRay(PrimaryEyeRay& ray, float x, float y) const
{
    const Vector2 step = GetGlobalPixelStep();
    // Moves the origin to the image centre, with the offsets acting in opposite senses: an xOffset
    // of 0.1 puts the viewing axis at x = 0.6, a yOffset of 0.1 puts it at y = 0.4.
    const auto shiftX = [this](float px) { return px - 0.5f - values_.xOffset; };
    const auto shiftY = [this](float py) { return py - 0.5f + values_.yOffset; };
    const float sx = shiftX(x), sy = shiftY(y);
    // Image y grows along world up, so the x neighbour lies one step to the right and the y
    // neighbour one step down.
    const float sxNext = shiftX(x + step.x), syNext = shiftY(y - step.y);
    // A point of the image plane sums a right, an up and a depth term; each neighbour shares
    // one of the first two with the ray itself.
    const float h = values_.imagePlaneWidth * values_.scale;
    // Scale multiplies width and height but not depth, so a larger scale widens the view in
    // perspective and enlarges the covered area in parallel mode.
    const float v = values_.imagePlaneHeight * values_.scale;
    const Vector3 right = worldRight_ * sx * h, rightNext = worldRight_ * sxNext * h;
    const Vector3 up = worldUp_ * sy * v, upNext = worldUp_ * syNext * v;

    // Parallel rays differ in origin and share the axis as direction, so the depth range applies
    // to them without correction.
    if (values_.mode == Parallel) {
        ray.Restart(worldPosition_ + right + up, worldDirection_);
        ray.SetDistances(values_.depthNear, values_.depthFar);
        ray.neighbours.rayX = {worldPosition_ + rightNext + up, worldDirection_};
        ray.neighbours.rayY = {worldPosition_ + right + upNext, worldDirection_};
        return;
    }
    const Vector3 depth = worldDirection_ * values_.imagePlaneDepth;
    const Vector3 direction = Normalise(right + up + depth);
    ray.Restart(worldPosition_, direction);
    // The depth range is bounded by planes perpendicular to the viewing axis.
    const float c = 1.0f / Dot(worldDirection_, direction);
    // Dividing by the cosine turns depth along the axis into distance along the ray. A ray 60
    // degrees off the axis has c = 2, so a near depth of 10 starts it at 20.
    ray.SetDistances(values_.depthNear * c, values_.depthFar * c);
    ray.neighbours.rayX = {worldPosition_, Normalise(rightNext + up + depth)};
    ray.neighbours.rayY = {worldPosition_, Normalise(right + upNext + depth)};
}

// Compares floats exactly and leaves out the address and the world fields, so equal cameras may
// still stand in different places.
bool Camera::operator==(const Camera& other) const
{
    const Values& a = values_;
    const Values& b = other.values_;
    return a.position == b.position && a.up == b.up && a.direction == b.direction &&
           a.imagePlaneUnit == b.imagePlaneUnit && a.imagePlaneWidth == b.imagePlaneWidth &&
           a.imagePlaneHeight == b.imagePlaneHeight && a.imagePlaneDepth == b.imagePlaneDepth &&
           a.xOffset == b.xOffset && a.yOffset == b.yOffset && a.scale == b.scale && a.mode == b.mode &&
           a.depthNear == b.depthNear && a.depthFar == b.depthFar;
}

float Camera::GetDepthWeight(float depth) const
{
    // With near 10 and far 110, depth 35 gives 1 - 25/100 = 0.75, while depth 5 gives 1.05 and is
    // clamped to 1.
    const float w = 1.0f - (depth - values_.depthNear) / (values_.depthFar - values_.depthNear);
    return std::clamp(w, 0.0f, 1.0f);
}

// Uses the straight distance from the camera, so points on a sphere around it weigh the same.
float Camera::GetDepthWeightOfPoint(const Point& worldPoint) const
{
    return GetDepthWeight(Length(worldPoint - worldPosition_));
}

Vector3 Camera::Project(const Point& worldPoint) const
{
    const Point c = TransformPoint(GetWorldTransform().inverse, worldPoint);
    // Similar triangles bring the point onto the image plane. With plane depth 1, c = (1, 0, -2)
    // gives f = 0.5, and a width of 4/3 puts x at 0.5 / 1.3333 + 0.5 = 0.875.
    const float f = -values_.imagePlaneDepth / c.z;
    return {c.x * f / values_.imagePlaneWidth + 0.5f, c.y * f / values_.imagePlaneHeight + 0.5f,
            (c.z - values_.depthNear) / (values_.depthFar - values_.depthNear)};
}

} // namespace Orvex
