#pragma once
// The light of the DirectionalLight message: parallel light along local -z, as the sun is
// modelled. Its beam is a cylinder about the local z axis whose cross-section and edge follow
// the falloff record; there is no distance falloff and no photon emission.
#include "interface/commands/LightMessages.h"
#include "lights/ColouredLight.h"
#include "lights/LightFalloff.h"
#include "lights/LightNode.h"
#include "lights/ShadowableLight.h"

#include <optional>

namespace Orvex {

class DirectionalLight final : public LightNode,
                               public LightTrait::ShadowableLight,
                               public LightTrait::DirectionalLight,
                               public LightTrait::ColouredLight {
public:
    class Sample;

    // The cone arrives as radii: inner becomes the fraction inner / size.
    explicit DirectionalLight(const Interface::DirectionalLight& message);
    ~DirectionalLight() override;

    bool EmitsPhotons() const override { return false; }
    // One sample for every point, its shadow ray towards local +z without end.
    bool GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const override;
    std::optional<PhotonRay> GetRandomPhotonRay() const override { return std::nullopt; }

    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

    const LightTrait::DirectionalLight& GetBeam() const { return *this; }
};

class DirectionalLight::Sample final : public LightSample {
public:
    explicit Sample(const Point& localPoint) : point_(localPoint) {}

    Colour GetColour(const SampleContext& context) const override { return GetIllumination(context).shadowed; }
    Vector3 GetDirection(const SampleContext&) const override { return direction_; }
    void SetDirection(const Vector3& direction) override { direction_ = direction; }
    LightIllumination GetIllumination(const SampleContext& context) const override;

private:
    Vector3 direction_;
    Point point_;
};

} // namespace Orvex
