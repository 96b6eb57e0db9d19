#pragma once
// The light of the PointLight message: an emitter at the local origin whose intensity falls
// with the square of the distance; with an emitter shape it is sampled at several points for
// soft shadows, one-sided it shines only below its local xy-plane with a cosine about -z, and
// with a photometric profile its intensity depends on the direction.
#include "interface/commands/LightMessages.h"
#include "lights/ColouredLight.h"
#include "lights/IESProfile.h"
#include "lights/PointEmitterLight.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex {

class PointLight final : public PointEmitterLight<PointLight>,
                         public LightTrait::ColouredLight,
                         public LightTrait::PhotonEmittingLight {
public:
    class PointSample;
    class PhotonSample;
    using AreaSample = PointSample;

    // A profile text that does not read gives the uniform profile; the profile's luminous
    // opening, when it has one, replaces the message's shape.
    explicit PointLight(const Interface::PointLight& message);
    ~PointLight() override;

    bool GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const override;
    std::optional<PhotonRay> GetRandomPhotonRay() const override;

    // Another point light: the profile, the colour, the area-light settings and the
    // one-sided flag are taken over where they differ. Any other node takes this one's place.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    void UpdatePhotonPower() override;

    bool IsOneSided() const { return oneSided_; }
    const IESProfile::SphericalFunction* GetIESFunction() const { return iesFunction_.get(); }

private:
    // Photons drawn from the profile (the GI switch clear), else weighted by it.
    bool SamplesProfile() const;

    bool oneSided_;
    std::shared_ptr<const IESProfile::SphericalFunction> iesFunction_;
    std::optional<std::string> iesData_;
};

class PointLight::PointSample final : public LightSample {
public:
    explicit PointSample(const Point& position) : position_(position) {}

    Colour GetColour(const SampleContext& context) const override { return GetIllumination(context).shadowed; }
    Vector3 GetDirection(const SampleContext& context) const override;
    LightIllumination GetIllumination(const SampleContext& context) const override;
    // The sample position relative to the context's point, in local space.
    Vector3 GetLocalOffset(const SampleContext& context) const;

    const Point& GetPosition() const { return position_; }

private:
    const PointLight& GetPointLight() const { return static_cast<const PointLight&>(*GetLight()); }

    Point position_;
};

class PointLight::PhotonSample final : public LightPhotonSample {
public:
    PhotonSample(const PointLight& light, const Vector3& direction) : LightPhotonSample(&light), direction_(direction) {}

    Colour GetColour(const SampleContext& context) const override;

private:
    Vector3 direction_;
};

} // namespace Orvex
