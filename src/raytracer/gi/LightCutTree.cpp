#include "gi/LightCutTree.h"

#include "gi/VirtualLightsTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace Orvex {

namespace {

// The box around the box turned about the unit axis k by the angle of cosine c and sine s
// (Rodrigues' rotation as a matrix, applied to the centre and, in absolute value, to the half
// extents: the bounds of the eight turned corners).
BoundingBox RotatedBox(const BoundingBox& box, const Vector3& k, float c, float s)
{
    const float t = 1.0f - c;
    const Vector3 rows[3] = {{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
                             {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
                             {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}};
    const Vector3 centre = (box.min + box.max) * 0.5f;
    const Vector3 half = (box.max - box.min) * 0.5f;
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3& r = rows[i];
        const float mid = Dot(r, centre);
        const float reach = std::fabs(r.x) * half.x + std::fabs(r.y) * half.y + std::fabs(r.z) * half.z;
        lo[i] = mid - reach;
        hi[i] = mid + reach;
    }
    return BoundingBox({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
}

} // namespace

float ClusterErrorEstimate(const BoundingBox& bounds, const DirectionCone& cone, float intensity, const Point& p)
{
    const float d = bounds.Distance(p);
    if (d == 0.0f)
        return FLT_MAX;
    return intensity * ClusterErrorBound(bounds, cone, p) / (d * d);
}

float ClusterErrorBound(const BoundingBox& bounds, const DirectionCone& cone, const Point& p)
{
    BoundingBox box = BoundingBox::FromPoints(p - bounds.min, p - bounds.max);
    const Vector3& axis = cone.axis;
    // The angle is acos of the axis' z, so its cosine and sine come without trigonometry.
    if (axis == Vector3{0.0f, 0.0f, -1.0f}) {
        box = RotatedBox(box, {1.0f, 0.0f, 0.0f}, -1.0f, 0.0f);
    } else if (!(axis == Vector3{0.0f, 0.0f, 1.0f})) {
        const float c = std::clamp(axis.z, -1.0f, 1.0f);
        box = RotatedBox(box, Normalise(Cross(axis, {0.0f, 0.0f, 1.0f})), c, std::sqrt(1.0f - c * c));
    }
    const float z = box.max.z;
    const auto square = [](float v) { return v * v; };
    // Above the plane the vector nearest the axis bounds the angle; on an axis that the box
    // spans across, that vector has no offset at all.
    const auto nearest = [&](float lo, float hi) {
        return lo <= 0.0f && hi >= 0.0f ? 0.0f : std::min(square(lo), square(hi));
    };
    float xTerm, yTerm;
    if (z >= 0.0f) {
        xTerm = nearest(box.min.x, box.max.x);
        yTerm = nearest(box.min.y, box.max.y);
    } else {
        xTerm = std::max(square(box.min.x), square(box.max.x));
        yTerm = std::max(square(box.min.y), square(box.max.y));
    }
    const float theta = std::acos(z / std::sqrt(z * z + xTerm + yTerm));
    return theta > cone.halfAngle ? std::cos(theta - cone.halfAngle) : 1.0f;
}

LightCutTree::LightCutTree(const VirtualLightsTreeNode& root)
{
    std::unordered_map<const GILight*, std::uint32_t> lightIndex;
    const std::size_t capacity = static_cast<std::size_t>(root.lightCount) * 2;
    lightIndex.reserve(capacity);
    lights_.reserve(capacity);
    nodes_.reserve(capacity);
    treeNodes_.reserve(capacity);
    const auto lightOf = [&](const GILight* light) {
        const auto [it, added] = lightIndex.try_emplace(light, static_cast<std::uint32_t>(lights_.size()));
        if (added)
            lights_.push_back({light->GetRecord().GetPosition(), light->GetRecord().GetNormal(), light});
        return it->second;
    };
    // Breadth first: the queue is the node array itself.
    treeNodes_.push_back(&root);
    for (std::size_t i = 0; i < treeNodes_.size(); ++i) {
        const VirtualLightsTreeNode& node = *treeNodes_[i];
        Node flat{node.bounds, node.cone, node.light.GetColour(), 0, 0};
        if (node.IsLeaf()) {
            flat.table = lightOf(&node.light);
        } else {
            const std::size_t count = node.table.GetCount();
            if (count == 0 || count > 16 || entries_.size() >= (std::size_t{1} << 28) ||
                treeNodes_.size() > UINT32_MAX - 2)
                throw std::length_error("virtual-lights tree too large for the light cut");
            flat.children = static_cast<std::uint32_t>(treeNodes_.size());
            flat.table = static_cast<std::uint32_t>(entries_.size() << 4 | (count - 1));
            for (std::size_t k = 0; k < count; ++k)
                entries_.push_back({node.table.GetCumulative(k), lightOf(node.table.GetItem(k))});
            treeNodes_.push_back(node.left);
            treeNodes_.push_back(node.right);
        }
        nodes_.push_back(flat);
    }
}

void LightCutTree::UpdatePower()
{
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        nodes_[i].power = treeNodes_[i]->light.GetColour();
}

} // namespace Orvex
