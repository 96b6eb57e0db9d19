#pragma once
// A light that is a scene node. Its world transform is the light's local-to-world mapping:
// concrete lights work in their own local space (emitter at the origin, spot, directional
// and one-sided lights pointing along -z), and the node maps receivers in and photon rays out.
#include "lights/Light.h"
#include "lights/LightSampleReceiver.h"
#include "scene/SceneNode.h"

#include <optional>

namespace Orvex {

class LightNode : public Light, public SceneNode {
public:
    // The receiver seen from local space.
    bool GenerateLightSamples(ILightSampleReceiver& receiver) const override;
    // The local photon ray mapped to world space.
    std::optional<PhotonRay> GetPhotonRay() const override;

    virtual bool GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const = 0;
    virtual std::optional<PhotonRay> GetRandomPhotonRay() const = 0;

    // Marks the scene root changed, then leaves the tree and the node table.
    SceneChangeInvalidation Detach(NodeTable& nodeTable) override;
    // Another light node: the light flags are exchanged. Any other node takes this one's
    // place in its ring (SceneChanged).
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    bool AffectsGeometry() const override { return false; }

protected:
    LightNode(bool diffuse, bool specular) : Light(diffuse, specular) {}

    // Moving a light changes where it reaches and the photons it shot.
    SceneChangeInvalidation NodeTransformChanged() override;
};

} // namespace Orvex
