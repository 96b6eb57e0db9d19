/*
 * Light work crosses between world and local space here: a wrapper shows the derived light a local
 * shading point, and its photon ray is mapped out in place.
 */
#include "lights/LightNode.h"

#include "geometry/SpaceTransforms.h"
#include "scene/NodeTable.h"

namespace Orvex {

bool LightNode::GenerateLightSamples(ILightSampleReceiver& receiver) const
{
    TransformedLightSampleReceiver local(receiver, GetWorldTransform());
    return GenerateLocalLightSamples(local);
}

std::optional<PhotonRay> LightNode::GetPhotonRay() const
{
    std::optional<PhotonRay> ray = GetRandomPhotonRay();
    if (ray)
        TransformRayToWorld(*ray, GetWorldTransform());
    return ray;
}

SceneChangeInvalidation LightNode::Detach(NodeTable& nodeTable)
{
    // The root is marked before the base class takes this node out; a table without node 0 skips
    // the mark.
    if (SceneNode* const root = nodeTable.Find(0))
        root->MarkChanged();
    SceneNode::Detach(nodeTable);
    return 0;
}

SceneChangeInvalidation LightNode::UpdateFromMessage(SceneNode& incoming)
{
    if (auto* const other = dynamic_cast<LightNode*>(&incoming))
        return Exchange(*other);
    return ReplaceInRing(*this, incoming);
}

SceneChangeInvalidation LightNode::NodeTransformChanged()
{
    return SceneChangeInvalidation::SceneChanged | SceneChangeInvalidation::GIInvalidated;
}

} // namespace Orvex
