#pragma once
// The light of the SpotLight message: an emitter at the local origin shining into a cone
// about -z, with the beam falloff between its inner and outer cone and the projector's
// falloff with the square of the depth. It may have an emitter shape for soft shadows and
// emits photons into its inner cone.
#include "interface/commands/LightMessages.h"
#include "lights/ColouredLight.h"
#include "lights/LightFalloff.h"
#include "lights/PointEmitterLight.h"

#include <optional>

namespace Orvex {

class SpotLight final : public PointEmitterLight<SpotLight>,
                        public LightTrait::DirectionalLight,
                        public LightTrait::ColouredLight,
                        public LightTrait::PhotonEmittingLight {
public:
    class Sample;
    class PhotonSample;
    using AreaSample = Sample;

    // The cone arrives as full angles in degrees: size becomes tan(outer / 2) and inner the
    // ratio tan(inner / 2) / tan(outer / 2).
    explicit SpotLight(const Interface::SpotLight& message);
    ~SpotLight() override;

    bool GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const override;
    std::optional<PhotonRay> GetRandomPhotonRay() const override;

    // Another spot light: the area-light settings (shape and count included), the cone, the
    // colour and the photon cone are taken over where they differ.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    void UpdatePhotonPower() override;

    const LightTrait::DirectionalLight& GetCone() const { return *this; }
    // The inner half-angle in radians: photons leave within it.
    float GetHalfAngle() const { return halfAngle_; }
    // The beam falloff for the local point p in front of the light (p.z < 0).
    float BeamFalloff(const Point& p) const;

private:
    float halfAngle_;
};

class SpotLight::Sample final : public LightSample {
public:
    explicit Sample(const Point& position) : position_(position) {}

    Colour GetColour(const SampleContext& context) const override { return GetIllumination(context).shadowed; }
    // Towards the light's origin, also for area samples, whose positions serve only their rays.
    Vector3 GetDirection(const SampleContext& context) const override;
    LightIllumination GetIllumination(const SampleContext& context) const override;

private:
    const SpotLight& GetSpotLight() const { return static_cast<const SpotLight&>(*GetLight()); }

    Point position_;
};

class SpotLight::PhotonSample final : public LightPhotonSample {
public:
    // weight: what the photon's direction carries beside the light's photon power.
    PhotonSample(const SpotLight& light, float weight) : LightPhotonSample(&light), weight_(weight) {}

    Colour GetColour(const SampleContext&) const override
    {
        const Colour& power = static_cast<const SpotLight&>(*GetLight()).GetPhotonPower();
        return {power.r * weight_, power.g * weight_, power.b * weight_, power.a};
    }

private:
    float weight_;
};

} // namespace Orvex
