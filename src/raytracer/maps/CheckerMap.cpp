/*
 * Mixes two colours by a checker weight averaged over a box as wide as the footprint plus the
 * softness. GetColour places the coordinates, takes the second colour's share from CheckerWeight
 * and blends. That share combines one average per axis, each the difference of two values of an
 * integral, so no repeated sampling is needed.
 */
#include "maps/CheckerMap.h"

#include "scene/MessageColour.h"

#include <cmath>

namespace Orvex {

namespace {

// Integral from 0 to x of the square wave that is 1 where the fraction exceeds 0.5.
float SquareWaveIntegral(float x)
{
    // Each whole unit contributes 0.5: x = 1.75 gives 0.5 + 0.25 = 0.75.
    const float whole = WrapFloor(x);
    return 0.5f * whole + std::max(x - whole - 0.5f, 0.0f);
}

// True when the box x - half .. x + half misses the edges at 0, 0.5 and 1, where filtering would
// change nothing.
bool InsideOneHalf(float x, float half) { return x > half && x + half < 1.0f && half < std::fabs(x - 0.5f); }

float PlainChecker(float u, float v) { return (u > 0.5f) == (v > 0.5f) ? 1.0f : 0.0f; }

// A width that is not a number counts as 0.
bool IsZeroWidth(float w) { return w == 0.0f || std::isnan(w); }

float FilteredAxis(float x, float width)
{
    // Mean over the box: x = 0.5 with width 0.2 gives (0.1 - 0) / 0.2 = 0.5.
    if (width != 0.0f) {
        const float half = width / 2.0f;
        return (SquareWaveIntegral(x + half) - SquareWaveIntegral(x - half)) / width;
    }
    return x > 0.5f ? 1.0f : 0.0f;
}

Colour SlotColourOr(const MapSlot& slot, const Colour& fallback, const ShadingContext& context)
{
    return slot.map != nullptr ? slot.map->GetColour(context) : fallback;
}

} // namespace

float CheckerWeight(float u, float v, float footprintU, float footprintV, float softness)
{
    const float wu = softness + footprintU;
    const float wv = softness + footprintV;
    if (IsZeroWidth(wu) && IsZeroWidth(wv))
        return PlainChecker(u, v);
    if (InsideOneHalf(u, wu / 2.0f) && InsideOneHalf(v, wv / 2.0f))
        return PlainChecker(u, v);
    const float g = FilteredAxis(u, wu);
    const float f = FilteredAxis(v, wv);
    // Share of the box where both axes are in the same half; f = 0.5 gives 0.5 whatever g is.
    return (1.0f - f) * (1.0f - g) + f * g;
}

CheckerMap::CheckerMap(const Interface::Maps::Checker& message)
    : MultiMap(message), colour1_(ToColour(message.colour1)), colour2_(ToColour(message.colour2)),
      softness_(message.softness)
{
}

SceneChangeInvalidation CheckerMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming, [this](CheckerMap& other) {
        // The single | runs both exchanges; || would skip the second once the first had changed.
        bool changed = ExchangeIfDifferent(colour1_, other.colour1_) | ExchangeIfDifferent(colour2_, other.colour2_);
        changed |= ExchangeIfDifferent(softness_, other.softness_);
        return changed;
    });
}

Colour CheckerMap::GetColour(const ShadingContext& context) const
{
    MapCoordinates r = GetCoordinates(context);
    if (!TransformCoordinates(r))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float w = CheckerWeight(r.u, r.v, r.footprintU, r.footprintV, softness_);
    // Slot maps receive the original context, not the placed r.
    const Colour c1 = SlotColourOr(GetMap(0), colour1_, context);
    const Colour c2 = SlotColourOr(GetMap(1), colour2_, context);
    if (w == 0.0f || std::isnan(w))
        return c1;
    if (w == 1.0f)
        return c2;
    return {c1.r * (1.0f - w) + c2.r * w, c1.g * (1.0f - w) + c2.g * w, c1.b * (1.0f - w) + c2.b * w, c2.a};
}

} // namespace Orvex
