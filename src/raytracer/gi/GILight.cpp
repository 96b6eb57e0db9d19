/*
 * Lights a surface from one virtual light record, taken as a point with a normal.
 * GenerateLightSample turns the geometry between the two into a weight and a shadow ray and hands
 * both to the receiver. EvaluateContribution later multiplies that weight by the shadow colour and
 * by the colour of the light, or of the tree node when the sample has one.
 */
#include "gi/GILight.h"

#include "foundation/Ray.h"
#include "foundation/SampleAllocator.h"
#include "gi/VirtualLightsTree.h"
#include "lights/LightSampleReceiver.h"
#include "lights/SampleConstruction.h"

#include <cmath>

namespace Orvex {

GILight::GILight(const VirtualLightRecord* record, const Colour& colour)
    : Light(true, true), colour_(colour), record_(record)
{
}

bool GILight::GenerateLightSamples(ILightSampleReceiver& receiver) const
{
    return GenerateLightSample(receiver, record_->GetPosition(), record_->GetNormal());
}

bool GILight::GenerateLightSample(ILightSampleReceiver& receiver, const Point& position, const Normal& normal) const
{
    const Normal n = receiver.GetNormal();
    // Starts slightly off the surface along its normal, so that the ray does not hit the surface
    // it leaves.
    const Point origin = receiver.GetPosition() + n * 1e-5f * 10.0f;
    const Vector3 d = position - origin;
    // Each side must face the other. A zero distance or a NaN fails the test too, so dist2 is
    // above 0 in the divisions below.
    if (!(Dot(n, d) > 0.0f && Dot(normal, d) < 0.0f)) {
        receiver.Receive(nullptr, nullptr, this);
        return false;
    }
    const float dist2 = Dot(d, d);
    const float dist = std::sqrt(dist2);
    const Vector3 u = d / dist;
    // Dot(normal, u) is negative here, and the minus sign makes the weight positive: two surfaces
    // squarely facing at distance 2 give 1 * -1 * -1/4 = 0.25.
    const float g = Dot(n, u) * Dot(normal, u) * (-1.0f / dist2);
    ShadowRay ray(origin, u, dist, receiver.GetShadingSample().GetSurface());
    Sample* const sample = ConstructSample<Sample>(CurrentSampleAllocator(receiver.GetTraceContext()), *this, g);
    return receiver.Receive(sample, &ray, this);
}

GILight::Sample::Sample(const GILight& light, float weight) : weight_(weight) { SetLight(&light); }

Vector3 GILight::Sample::GetDirection(const SampleContext& context) const
{
    const auto* light = static_cast<const GILight*>(GetLight());
    return Normalise(light->GetRecord().GetPosition() - context.position.value_or(Point{}));
}

int GILight::Sample::GetLightCount() const { return node_ != nullptr ? node_->lightCount : 1; }

void GILight::Sample::EvaluateContribution(const SampleContext& context)
{
    EvaluateContribution(context, node_ != nullptr ? node_->light.GetColour()
                                                   : static_cast<const GILight*>(GetLight())->GetColour());
}

void GILight::Sample::EvaluateContribution(const SampleContext& context, const Colour& l)
{
    Colour v(1.0f, 1.0f, 1.0f, 1.0f);
    // Blocked means black; with neither a block nor a shadow sample, the light arrives in full.
    if (IsBlocked())
        v = {0.0f, 0.0f, 0.0f, 1.0f};
    else if (const Orvex::Sample* shadow = GetShadowSample())
        v = shadow->GetColour(context);
    contribution_ = {v.r * l.r * weight_, v.g * l.g * weight_, v.b * l.b * weight_, v.a};
}

void ReleaseCutEntry(GILight::Sample* entry, SampleAllocator& allocator)
{
    // The shadow sample is reached through the entry, so it is released first.
    if (Orvex::Sample* const shadow = entry->GetShadowSample())
        shadow->ReleaseTo(allocator);
    entry->ReleaseTo(allocator);
}

} // namespace Orvex
