#include "scene/GeometryNode.h"

#include <array>
#include <utility>
#include <vector>

namespace Orvex {

float GeometryNode::GetEffectiveOpacity() const
{
    // Each opacity times the product of those above it, the topmost times 1: the products
    // are formed from the top down, so the few levels of a usual tree need no allocation.
    constexpr std::size_t kNearLevels = 16;
    std::array<float, kNearLevels> near;
    std::vector<float> far;
    std::size_t count = 0;
    for (const GeometryNode* n = this; n != nullptr;) {
        if (count < kNearLevels)
            near[count] = n->opacity_;
        else
            far.push_back(n->opacity_);
        ++count;
        SceneNode* const parent = n->GetParent();
        n = parent != nullptr ? parent->GetGeometryNode() : nullptr;
    }
    float product = 1.0f;
    for (std::size_t i = count; i-- > 0;)
        product = (i < kNearLevels ? near[i] : far[i - kNearLevels]) * product;
    return product;
}

SceneChangeInvalidation GeometryNode::UpdateFromMessage(SceneNode& incoming)
{
    if (auto* const other = dynamic_cast<GeometryNode*>(&incoming)) {
        if (other->doubleSided_ == doubleSided_)
            return 0;
        std::swap(doubleSided_, other->doubleSided_);
        return SceneChangeInvalidation::SceneChanged;
    }
    return ReplaceInRing(*this, incoming);
}

} // namespace Orvex
