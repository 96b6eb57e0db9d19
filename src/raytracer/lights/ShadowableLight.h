#pragma once
// The shadow settings of a light (a copy of its message's common block), the shadow ray a
// light sample is tested with, and what a shadow result lets through.
//
// Header only: emissive meshes are shadowable lights too.
#include "foundation/Ray.h"
#include "foundation/SampleCounters.h"
#include "foundation/SceneChangeInvalidation.h"
#include "interface/commands/LightBlocks.h"
#include "lights/LightSample.h"
#include "lights/LightSampleReceiver.h"

#include <utility>

namespace Orvex::LightTrait {

struct ShadowableLight {
    explicit ShadowableLight(const Interface::LightCommon& common) : settings(common) {}

    // castShadows, shadowTint (the shadow colour), shadowDensity (the strength),
    // tintVisibility (use the shadow colour) and shadowRayFlag are read; the rest is carried.
    Interface::LightCommon settings;
};

} // namespace Orvex::LightTrait

namespace Orvex {

// From origin along direction (normalised here) for length, stopping just short of the light
// sample. A ray that leaves through the back of the surface (facing . direction < 0) is
// marked so that the surface it starts on cannot block it.
inline ShadowRay MakeLightShadowRay(const LightTrait::ShadowableLight& light, const Point& origin, Vector3 direction,
                                    const Normal& facingNormal, const ILitSample& lit, float length)
{
    direction = Normalise(direction);
    ShadowRay ray(origin, direction, length, lit.GetSurface());
    if (light.settings.shadowRayFlag != 0)
        ray.lightFlag = true;
    ray.maxDistance = static_cast<float>(static_cast<double>(ray.maxDistance) * 0.99999);
    if (Dot(facingNormal, direction) < 0.0f)
        ray.ignoreOpacity = true;
    return ray;
}

inline ShadowRay MakeLightShadowRayTo(const LightTrait::ShadowableLight& light, const Point& origin,
                                      const Point& target, const Normal& facingNormal, const ILitSample& lit)
{
    const Vector3 d = target - origin;
    return MakeLightShadowRay(light, origin, d, facingNormal, lit, Length(d));
}

// The colour a blocked or partly shadowed sample lets through: its shadow sample's colour
// (black when blocked), weakened by the shadow strength and tinted by the shadow colour.
inline Colour ComputeLightTransmission(const LightTrait::ShadowableLight& light, const SampleContext& context,
                                       const Light::SampleBase& sample)
{
    const Interface::LightCommon& s = light.settings;
    if (s.castShadows == 0)
        return Colour(1.0f);
    Colour t(1.0f);
    if (sample.IsBlocked())
        t = Colour(0.0f);
    else if (const Sample* const shadow = sample.GetShadowSample())
        t = CountAndGetColour(*shadow, context);
    const float keep = 1.0f - s.shadowDensity;
    Colour out{t.r + (1.0f - t.r) * keep, t.g + (1.0f - t.g) * keep, t.b + (1.0f - t.b) * keep, t.a};
    if (s.tintVisibility != 0) {
        out.r *= s.shadowTint.r;
        out.g *= s.shadowTint.g;
        out.b *= s.shadowTint.b;
    }
    return out;
}

// Exchanges the compared shadow settings that differ; LightingChanged for the shadow
// values, SceneChanged for the ray flag (it changes which surfaces a ray passes).
inline SceneChangeInvalidation SwapLightAttributesIfChanged(LightTrait::ShadowableLight& a,
                                                            LightTrait::ShadowableLight& b)
{
    Interface::LightCommon& x = a.settings;
    Interface::LightCommon& y = b.settings;
    SceneChangeInvalidation bits;
    const auto swapIf = [&bits](auto& p, auto& q, SceneChangeInvalidation bit) {
        if (p == q)
            return;
        std::swap(p, q);
        bits |= bit;
    };
    swapIf(x.castShadows, y.castShadows, SceneChangeInvalidation::LightingChanged);
    swapIf(x.shadowTint, y.shadowTint, SceneChangeInvalidation::LightingChanged);
    swapIf(x.shadowDensity, y.shadowDensity, SceneChangeInvalidation::LightingChanged);
    swapIf(x.tintVisibility, y.tintVisibility, SceneChangeInvalidation::LightingChanged);
    swapIf(x.shadowRayFlag, y.shadowRayFlag, SceneChangeInvalidation::SceneChanged);
    return bits;
}

} // namespace Orvex
