/*
 * Turns map coordinates into a blend between two colours. GetColour takes the noise value at the
 * scaled coordinates, reshapes it with SmoothRamp into a weight, and mixes the first and second
 * colour by it. A map in a slot replaces the stored colour of that side and is evaluated with the
 * original context, not with the noise coordinates.
 */
#include "maps/NoiseMap.h"

#include "maps/GradientNoise.h"
#include "scene/MessageColour.h"

#include <cmath>

namespace Orvex {

namespace {

float SmoothStep(float s) { return (3.0f - 2.0f * s) * s * s; }

} // namespace

float SmoothRamp(float x, float low, float high, float d)
{
    // Written as a negated comparison so that a NaN value also ends here with 0.
    if (!(x >= low - d))
        return 0.0f;
    if (x > high + d)
        return 1.0f;
    if (high == low) // a step, without the ramp's division
        return d > 0.0f ? SmoothStep((x - (low - d)) / (2.0f * d)) : 1.0f;
    // In the lower band the linear ramp is scaled by a smooth weight: with thresholds 0.2 and 0.8
    // and d = 0.1, x = 0.25 gives 0.844 x 0.083, about 0.07.
    if (x < low + d) {
        const float s = (x - (low - d)) / ((low + d) - (low - d));
        return SmoothStep(s) * (x - low) / (high - low);
    }
    if (x < high - d)
        return (x - low) / (high - low);
    if (d == 0.0f)
        return 1.0f; // x is exactly high
    // The upper band blends from the ramp to 1: with the same numbers x = 0.75 has weight 0.156
    // and gives about 0.93, where the bare ramp gives 0.917.
    const float s = SmoothStep((x - (high - d)) / ((high + d) - (high - d)));
    return (x - low) * (1.0f - s) / (high - low) + s;
}

NoiseMap::NoiseMap(const Interface::Maps::Noise& m)
    : MultiMap(m), colour1_(ToColour(m.colour1)), colour2_(ToColour(m.colour2)), phase_(m.phase), size_(m.size),
      low_(m.thresholdLow), high_(m.thresholdHigh), octaves_(m.levels), noiseType_(m.noiseKind)
{
}

SceneChangeInvalidation NoiseMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming, [this](NoiseMap& other) {
        // The results are joined with |= because || would skip the remaining exchanges after the
        // first difference.
        bool changed = ExchangeIfDifferent(colour1_, other.colour1_);
        changed |= ExchangeIfDifferent(colour2_, other.colour2_);
        changed |= ExchangeIfDifferent(phase_, other.phase_);
        changed |= ExchangeIfDifferent(size_, other.size_);
        changed |= ExchangeIfDifferent(low_, other.low_);
        changed |= ExchangeIfDifferent(high_, other.high_);
        changed |= ExchangeIfDifferent(octaves_, other.octaves_);
        changed |= ExchangeIfDifferent(noiseType_, other.noiseType_);
        return changed;
    });
}

float NoiseMap::NoiseValue(float u, float v) const
{
    // A larger size stretches the pattern: at size 2 the coordinate 1 is looked up at 0.5.
    const float x = u * (1.0f / size_);
    const float y = v * (1.0f / size_);
    switch (noiseType_) {
    case 0:
        return (Noise4(x, y, 0.0f, phase_) + 1.0f) * 0.5f;
    case 1:
        return (FractalNoise4(x, y, phase_, octaves_, false) + 1.0f) * 0.5f;
    case 2:
        // Absolute octaves do not go below 0 with the fixed gain of 0.5, so this kind needs no
        // shift from -1 .. 1 to 0 .. 1.
        return FractalNoise4(x, y, phase_, octaves_, true);
    default:
        return 0.5f;
    }
}

Colour NoiseMap::GetColour(const ShadingContext& context) const
{
    const MapCoordinates c = GetCoordinates(context);
    const float f = NoiseValue(c.u, c.v);
    const float d =
        std::min((std::fabs(c.footprintU) + std::fabs(c.footprintU) + std::fabs(c.footprintV)) * 0.33333334f / size_,
                 0.4f);
    const float t = SmoothRamp(f, low_, high_, d);
    const MapSlot first = GetMap(0);
    const MapSlot second = GetMap(1);
    const Colour a = first.map != nullptr ? first.map->GetColour(context) : colour1_;
    const Colour b = second.map != nullptr ? second.map->GetColour(context) : colour2_;
    // A weight of 0.25 takes three quarters of the first colour; alpha comes from the first colour
    // alone.
    return {a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t, a.a};
}

} // namespace Orvex
