#include "lights/SpotLight.h"

#include "foundation/SampleMappings.h"
#include "foundation/WorkerGenerators.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/SampleConstruction.h"
#include "scene/MessageColour.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;

} // namespace

SpotLight::SpotLight(const Interface::SpotLight& message)
    : PointEmitterLight(message.lightFlags, message.shape, message.shadowSettings),
      LightTrait::DirectionalLight(message.cone),
      ColouredLight(ToColour(message.colour)),
      halfAngle_(message.cone.innerCone * kPi * 0.0027777778f)
{
    size = std::tan(size * kPi * 0.0027777778f);
    SetFalloffInner(*this, std::tan(halfAngle_) / size);
}

SpotLight::~SpotLight() = default;

void SpotLight::UpdatePhotonPower()
{
    // Photons share the flux over pi that the inner cone sends out, as those of every other
    // light do: drawn evenly over its solid angle 2 pi (1 - cos), each stands for that over
    // the count, times the projector's intensity in its direction (its weight).
    SharePhotonPower(GetColour(), 2.0f * (1.0f - std::cos(halfAngle_)), GetPhotonCount());
}

float SpotLight::BeamFalloff(const Point& p) const
{
    const LightTrait::DirectionalLight& cone = *this;
    const float d = std::max(std::fabs(p.z), 1e-6f);
    float x = p.x;
    float y = p.y;
    if (cone.shape == 1) {
        const float root = std::sqrt(cone.aspect);
        x /= root;
        y *= root;
    }
    return LightShapeFalloff(cone, x / d / cone.size, y / d / cone.size);
}

// No cone test here: the cone acts on the illumination.
bool SpotLight::GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const
{
    return GenerateEmitterSamples(receiver);
}

std::optional<PhotonRay> SpotLight::GetRandomPhotonRay() const
{
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    const float cosTheta = 1.0f - generator.Uniform(1.0f - std::cos(halfAngle_));
    const float phi = generator.Uniform(kTwoPi);
    const float sinTheta = std::sqrt(std::max(1.0f - cosTheta * cosTheta, 0.0f));
    const Vector3 direction{std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, -cosTheta};
    // The projector's intensity falls as 1 / depth², which is the colour / cos² along the ray;
    // along the light's own plane it has no value.
    const float falloff = shadowsInsideOnly ? 1.0f : BeamFalloff(Point{} + direction);
    const float weight = cosTheta > 0.0f ? falloff / (cosTheta * cosTheta) : 0.0f;
    auto* const photon = ConstructSample<PhotonSample>(GetPhotonSampleAllocator(), *this, weight);
    // Just below the light along its axis.
    return PhotonRay({0.0f, 0.0f, -3.0e-5f}, direction, photon, 1.0f, RayHit{}, 0, 0.0f);
}

SceneChangeInvalidation SpotLight::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<SpotLight*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);
    const bool powerChanged = GetColour() != other->GetColour() || halfAngle_ != other->halfAngle_;
    SceneChangeInvalidation bits = ExchangeAreaLight(*other);
    bits |= SwapLightFalloffIfChanged(*this, *other);
    bits |= SwapLightColourIfChanged(*this, *other);
    if (halfAngle_ != other->halfAngle_) {
        std::swap(halfAngle_, other->halfAngle_);
        bits |= SceneChangeInvalidation::GIInvalidated;
    }
    if (powerChanged)
        UpdatePhotonPower();
    return bits;
}

Vector3 SpotLight::Sample::GetDirection(const SampleContext& context) const
{
    const Point origin = TransformPoint(GetSpotLight().GetWorldTransform().forward, Point{});
    return Normalise(origin - context.position.value_or(Point{}));
}

LightIllumination SpotLight::Sample::GetIllumination(const SampleContext& context) const
{
    const SpotLight& light = GetSpotLight();
    const LightTrait::DirectionalLight& cone = light;
    const Point p = TransformPoint(light.GetWorldTransform().inverse, context.position.value_or(Point{}));
    const float depth = -p.z; // along the emission axis
    // In the light's own plane the projector's 1/depth² has no value: nothing arrives.
    if (depth == 0.0f)
        return {};
    const Colour c = EvaluateLightMapInDirection(light, p);
    const float f = light.BeamFalloff(p);
    const bool reaches = (depth >= 0.0f && f != 0.0f) || cone.shadowsInsideOnly;
    const float a = reaches ? GetShare() / (depth * depth) : 0.0f;
    Colour t(1.0f);
    if ((IsBlocked() || GetShadowSample() != nullptr) && (!cone.shadowsInsideOnly || f > 0.0f))
        t = ComputeLightTransmission(light, context, *this);
    if (!cone.shadowsInsideOnly) {
        t.r *= f;
        t.g *= f;
        t.b *= f;
    }
    const Colour unshadowed{c.r * a, c.g * a, c.b * a, c.a};
    return {{unshadowed.r * t.r, unshadowed.g * t.g, unshadowed.b * t.b, c.a}, unshadowed};
}

} // namespace Orvex
