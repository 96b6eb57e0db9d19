#include "lights/PointLight.h"

#include "foundation/SampleMappings.h"
#include "foundation/WorkerGenerators.h"
#include "lights/LuminousOpening.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/SampleConstruction.h"
#include "scene/MessageColour.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvex {

namespace {

constexpr float kInverseFourPi = 0.07957747f;

Point PositionOf(const SampleContext& context)
{
    return context.position.value_or(Point{});
}

} // namespace

PointLight::PointLight(const Interface::PointLight& message)
    : PointEmitterLight(message.lightFlags, message.shape, message.shadowSettings),
      ColouredLight(ToColour(message.colour)),
      oneSided_(message.oneSided),
      iesData_(message.iesProfile)
{
    if (iesData_) {
        const IESProfile profile(*iesData_);
        iesFunction_ = profile.CreateSphericalFunction();
        ApplyLuminousOpening(*this, profile);
    }
}

PointLight::~PointLight() = default;

bool PointLight::SamplesProfile() const
{
    return iesFunction_ != nullptr && !GetRenderSettings().GetGIFlag();
}

void PointLight::UpdatePhotonPower()
{
    // Photons share the light's flux over pi, as those of every other light do (a virtual
    // light weighs its power by cos x cos / d², without a cosine emitter's 1/pi). Spread over
    // the sphere, a light of mean intensity I sends out 4 pi I; one-sided, a cosine emitter of
    // intensity I along its axis sends out pi I. Photons drawn from the profile carry its
    // mean intensity; the others are weighted by the profile in their direction.
    const bool sphere = SamplesProfile() || !oneSided_;
    const float mean = SamplesProfile() ? iesFunction_->GetTotalWeight() * kInverseFourPi : 1.0f;
    SharePhotonPower(GetColour(), (sphere ? 4.0f : 1.0f) * mean, GetPhotonCount());
}

bool PointLight::GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const
{
    if (oneSided_ && receiver.GetPosition().z > 0.0f)
        return false;
    return GenerateEmitterSamples(receiver);
}

std::optional<PhotonRay> PointLight::GetRandomPhotonRay() const
{
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    Point origin;
    Vector3 direction;
    if (SamplesProfile()) {
        direction = iesFunction_->SampleDirection();
    } else if (oneSided_) {
        direction = SampleCosineDirection(generator, {0.0f, 0.0f, -1.0f});
        origin = GetShape().GetRandomPhotonOrigin();
    } else {
        const float u1 = generator.NextFloat();
        const float u2 = generator.NextFloat();
        const float z = 1.0f - 2.0f * u1;
        const float phi = kTwoPi * u2;
        const float r = std::sqrt(std::max(1.0f - z * z, 0.0f));
        direction = {r * std::cos(phi), r * std::sin(phi), z};
    }
    auto* const photon = ConstructSample<PhotonSample>(GetPhotonSampleAllocator(), *this, direction);
    return PhotonRay(origin, direction, photon, 1.0f, RayHit{}, 0, 0.0f);
}

SceneChangeInvalidation PointLight::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<PointLight*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);

    SceneChangeInvalidation bits;
    // The incoming light built its function from its own text: a different text is taken
    // over with it.
    const bool profileChanged = iesData_ != other->iesData_;
    if (profileChanged) {
        std::swap(iesData_, other->iesData_);
        std::swap(iesFunction_, other->iesFunction_);
        bits |= SceneChangeInvalidation::LightingChanged;
    }
    const bool colourChanged = GetColour() != other->GetColour();
    bits |= ExchangeAreaLight(*other);
    bits |= SwapLightColourIfChanged(*this, *other);
    const bool sidesChanged = oneSided_ != other->oneSided_;
    if (sidesChanged) {
        std::swap(oneSided_, other->oneSided_);
        bits |= SceneChangeInvalidation::SceneChanged;
    }
    // The flux that photons share depends on the sides too.
    if (profileChanged || colourChanged || sidesChanged)
        UpdatePhotonPower();
    return bits;
}

Vector3 PointLight::PointSample::GetDirection(const SampleContext& context) const
{
    const Point world = TransformPoint(GetPointLight().GetWorldTransform().forward, position_);
    return Normalise(world - PositionOf(context));
}

Vector3 PointLight::PointSample::GetLocalOffset(const SampleContext& context) const
{
    return position_ - TransformPoint(GetPointLight().GetWorldTransform().inverse, PositionOf(context));
}

LightIllumination PointLight::PointSample::GetIllumination(const SampleContext& context) const
{
    const PointLight& light = GetPointLight();
    const Vector3 v = light.oneSided_ ? -GetLocalOffset(context)
                                      : TransformPoint(light.GetWorldTransform().inverse, PositionOf(context));
    const float distanceSquared = Dot(v, v);
    // A point at the light receives nothing rather than an infinite colour.
    if (!(distanceSquared > 0.0f))
        return {};
    Colour c = EvaluateLightMapInDirection(light, v);
    float scale = 1.0f / distanceSquared;
    if (light.iesFunction_ != nullptr)
        scale *= light.iesFunction_->Evaluate(v);
    if (light.oneSided_)
        scale *= -v.z / std::sqrt(distanceSquared);
    scale *= GetShare();
    const Colour t = IsBlocked() || GetShadowSample() != nullptr ? ComputeLightTransmission(light, context, *this)
                                                                 : Colour(1.0f);
    const Colour unshadowed{c.r * scale, c.g * scale, c.b * scale, c.a};
    return {{unshadowed.r * t.r, unshadowed.g * t.g, unshadowed.b * t.b, c.a}, unshadowed};
}

Colour PointLight::PhotonSample::GetColour(const SampleContext&) const
{
    const auto& light = static_cast<const PointLight&>(*GetLight());
    Colour power = light.GetPhotonPower();
    if (const IESProfile::SphericalFunction* const ies = light.GetIESFunction();
        ies != nullptr && GetRenderSettings().GetGIFlag()) {
        const float weight = ies->Evaluate(direction_);
        power.r *= weight;
        power.g *= weight;
        power.b *= weight;
    }
    return power;
}

} // namespace Orvex
