/*
 * Computes how a beam fades from its centre to its edge, and keeps the derived power in step with
 * the settings it comes from. The constructor leaves power at 0, so SetFalloffInner must run
 * before a circular beam in power mode gives any light.
 */
#include "lights/LightFalloff.h"

#include <cmath>
#include <utility>

namespace Orvex {

namespace LightTrait {

DirectionalLight::DirectionalLight(const Interface::LightCone& cone)
    : inner(cone.innerCone),
      size(cone.outerCone),
      shadowsInsideOnly(cone.lightOutsideCone != 0),
      shape(cone.coneShape),
      aspect(cone.coneAspect),
      powerMode(cone.smoothFalloff != 0),
      power(0.0f)
{
}

} // namespace LightTrait

namespace {

float SmoothStep(float t)
{
    return (3.0f - 2.0f * t) * t * t;
}

float Power(const LightTrait::DirectionalLight& falloff, float inner)
{
    // The result p solves (1 - inner)^p = 0.5: inner 0.5 gives 1, inner 0.25 about 2.41. An inner
    // of 0 would divide by ln 1 = 0.
    if (!falloff.powerMode || !(inner > 0.0f))
        return 0.0f;
    return std::log(0.5f) / std::log(1.0f - inner);
}

} // namespace

float LightShapeFalloff(const LightTrait::DirectionalLight& falloff, float a, float b)
{
    const float f = falloff.inner;
    const float p = falloff.power;
    const auto edge = [&](float x) {
        // Dividing by 1 - f is sound because x lies above f and at most at 1, so f is below 1
        // here.
        return falloff.powerMode ? std::pow(1.0f - x, p) : SmoothStep(1.0f - (x - f) / (1.0f - f));
    };
    if (falloff.shape == 0) {
        const float r = std::sqrt(a * a + b * b);
        if (!(r <= 1.0f))
            return 0.0f;
        // Power mode has no flat centre: with power 1, r = 0.25 gives 0.75. A power of 0 would
        // otherwise light the whole disc evenly.
        if (falloff.powerMode)
            return p == 0.0f ? 0.0f : std::pow(1.0f - r, p);
        return r <= f ? 1.0f : edge(r);
    }
    if (falloff.shape == 1) {
        const float x = std::fabs(a);
        const float y = std::fabs(b);
        if (!(x <= 1.0f) || !(y <= 1.0f))
            return 0.0f;
        const bool xOut = x > f;
        const bool yOut = y > f;
        if (!xOut && !yOut)
            return 1.0f;
        // In a corner both fades multiply before smoothing: f = 0.5 and x = y = 0.75 give 0.25,
        // smoothed to about 0.156.
        if (xOut && yOut)
            return SmoothStep((1.0f - (x - f) / (1.0f - f)) * (1.0f - (y - f) / (1.0f - f)));
        return edge(xOut ? x : y);
    }
    return 0.0f;
}

void SetFalloffInner(LightTrait::DirectionalLight& falloff, float inner)
{
    falloff.inner = inner;
    if (falloff.powerMode)
        falloff.power = Power(falloff, inner);
}

SceneChangeInvalidation SwapLightFalloffIfChanged(LightTrait::DirectionalLight& a, LightTrait::DirectionalLight& b)
{
    SceneChangeInvalidation bits;
    const auto swapIf = [&bits](auto& p, auto& q) {
        // Two fractions of a beam of size 0 are both NaN, and the same.
        if (p == q || (p != p && q != q))
            return;
        std::swap(p, q);
        bits |= SceneChangeInvalidation::LightingChanged;
    };
    swapIf(a.inner, b.inner);
    swapIf(a.size, b.size);
    swapIf(a.shadowsInsideOnly, b.shadowsInsideOnly);
    swapIf(a.shape, b.shape);
    swapIf(a.aspect, b.aspect);
    swapIf(a.powerMode, b.powerMode);
    // Power is derived, so it is recomputed once inner and powerMode have both settled. Outside
    // power mode the old value stays, unused by the falloff.
    for (LightTrait::DirectionalLight* record : {&a, &b})
        if (record->powerMode)
            record->power = Power(*record, record->inner);
    return bits;
}

} // namespace Orvex
