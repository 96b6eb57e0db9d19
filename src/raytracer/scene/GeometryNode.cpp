#include "scene/GeometryNode.h"

#include <utility>

namespace Orvex {

float GeometryNode::GetEffectiveOpacity() const
{
    SceneNode* const parent = GetParent();
    const GeometryNode* const above = parent != nullptr ? parent->GetGeometryNode() : nullptr;
    return opacity_ * (above != nullptr ? above->GetEffectiveOpacity() : 1.0f);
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
