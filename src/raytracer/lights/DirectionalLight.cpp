/*
 * Lights points with parallel rays and shapes the beam by the point's distance from the local z
 * axis. GenerateLocalLightSamples hands the receiver a sample with its shadow ray; the sample
 * computes its colour later, when GetIllumination is called.
 */
#include "lights/DirectionalLight.h"

#include "lights/SampleConstruction.h"
#include "scene/MessageColour.h"

#include <utility>

namespace Orvex {

DirectionalLight::DirectionalLight(const Interface::DirectionalLight& message)
    : LightNode(message.lightFlags.diffuseEnabled != 0, message.lightFlags.specularEnabled != 0),
      LightTrait::ShadowableLight(message.shadowSettings),
      LightTrait::DirectionalLight(message.cone),
      ColouredLight(ToColour(message.colour))
{
    // This must follow the base constructors, which take in the cone: radii 3 and 4 give 0.75.
    SetFalloffInner(*this, inner / size);
}

DirectionalLight::~DirectionalLight() = default;

bool DirectionalLight::GenerateLocalLightSamples(TransformedLightSampleReceiver& receiver) const
{
    const Point p = receiver.GetPosition();
    TraceContext& context = receiver.GetTraceContext();
    Sample* const sample = ConstructSample<Sample>(CurrentSampleAllocator(context), p);
    const Vector3 up{-0.0f, -0.0f, 1.0f};
    ShadowRay ray =
        MakeLightShadowRay(*this, p, up, receiver.GetFacingNormal(), receiver.GetShadingSample(), kFloatMax);
    return receiver.Receive(sample, &ray, this);
}

SceneChangeInvalidation DirectionalLight::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<DirectionalLight*>(&incoming);
    if (other == nullptr)
        return ReplaceInRing(*this, incoming);
    // The single | runs every swap; || would stop at the first change and leave the rest stale.
    return LightNode::UpdateFromMessage(*other) | SwapLightAttributesIfChanged(*this, *other) |
           SwapLightFalloffIfChanged(*this, *other) | SwapLightColourIfChanged(*this, *other);
}

LightIllumination DirectionalLight::Sample::GetIllumination(const SampleContext& context) const
{
    // The cast holds because GenerateLocalLightSamples passes this light along with the sample.
    const auto& light = static_cast<const DirectionalLight&>(*GetLight());
    const LightTrait::DirectionalLight& beam = light;
    const Colour c = EvaluateLightMapInDirection(light, point_);
    const float x = point_.x / beam.size;
    float y = point_.y / beam.size;
    if (beam.shape == 1)
        y *= beam.aspect;
    const float f = LightShapeFalloff(beam, x, y);
    Colour t(1.0f);
    // With shadowsInsideOnly, f only decides where shadows are computed and does not dim the
    // light: at f = 0 the point stays fully lit. Without it, f = 0.25 leaves a quarter of the
    // transmitted light.
    if ((IsBlocked() || GetShadowSample() != nullptr) && (!beam.shadowsInsideOnly || f > 0.0f))
        t = ComputeLightTransmission(light, context, *this);
    if (!beam.shadowsInsideOnly) {
        t.r *= f;
        t.g *= f;
        t.b *= f;
    }
    return {{c.r * t.r, c.g * t.g, c.b * t.b, c.a}, c};
}

} // namespace Orvex
