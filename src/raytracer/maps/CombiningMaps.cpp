/*
 * Computes colours from the maps in the slots, with fixed colours or settings standing in for
 * missing inputs. Each GetColour passes its own context on unchanged, so every input places its
 * lookup itself, and then combines the results per channel. The updates go through
 * UpdateMapFromMessage, whose callback must exchange every setting that GetColour reads and answer
 * whether one differed.
 */
#include "maps/CombiningMaps.h"

#include "scene/MessageColour.h"

#include <cmath>

namespace Orvex {

namespace {

// A usable slot's colour, else the fallback.
Colour InputOr(const MapSlot& slot, const Colour& fallback, const ShadingContext& context)
{
    return slot.IsUsable() ? slot.map->GetColour(context) : fallback;
}

float IntensityAt(const ColourMap2D& map, const ShadingContext& context)
{
    // Goes through the map's virtual GetIntensity, so an override there takes effect here.
    return map.GetIntensity(map.GetColour(context));
}

Colour Scaled(const Colour& c, float x) { return {c.r * x, c.g * x, c.b * x, c.a * x}; }

} // namespace

MaskMap::MaskMap(const Interface::Maps::Mask& message) : invert_(message.invert) {}

SceneChangeInvalidation MaskMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming,
                                [this](MaskMap& other) { return ExchangeIfDifferent(invert_, other.invert_); });
}

Colour MaskMap::GetColour(const ShadingContext& context) const
{
    const Colour c = InputOr(GetMap(0), {0, 0, 0, 1}, context);
    float x = 1.0f;
    // The source's alpha enters before the inversion: mask intensity 0.6 and alpha 0.5 give 0.3,
    // inverted 0.7. Without a usable mask x stays 1, so inverting yields zero in all four
    // channels.
    if (const MapSlot mask = GetMap(1); mask.IsUsable())
        x = IntensityAt(*mask.map, context) * c.a;
    if (invert_)
        x = 1.0f - x;
    return Scaled(c, x);
}

float MixThresholdRamp(float t, float low, float high)
{
    // Written as a negation so that NaN also ends here.
    if (!(t >= low))
        return 0.0f;
    // Past this test low <= t < high holds, so the division below cannot be by zero. With both
    // thresholds at 0.5, t = 0.5 returns 1 here.
    if (t >= high)
        return 1.0f;
    const float s = (t - low) / (high - low);
    return s * s / (3.0f - 2.0f * s);
}

MixMap::MixMap(const Interface::Maps::Mix& m)
    : MultiMap(m), mixAmount_(m.mixAmount), lower_(m.lower), upper_(m.upper), useThresholds_(m.useCurve),
      colour1_(ToColour(m.colour1)), colour2_(ToColour(m.colour2))
{
}

SceneChangeInvalidation MixMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming, [this](MixMap& other) {
        // Each exchange is a statement of its own, so a difference in one setting does not keep
        // the later ones from being taken over.
        bool changed = ExchangeIfDifferent(mixAmount_, other.mixAmount_);
        changed |= ExchangeIfDifferent(lower_, other.lower_);
        changed |= ExchangeIfDifferent(upper_, other.upper_);
        changed |= ExchangeIfDifferent(useThresholds_, other.useThresholds_);
        changed |= ExchangeIfDifferent(colour1_, other.colour1_);
        changed |= ExchangeIfDifferent(colour2_, other.colour2_);
        return changed;
    });
}

Colour MixMap::GetColour(const ShadingContext& context) const
{
    const Colour c1 = InputOr(GetMap(0), colour1_, context);
    const Colour c2 = InputOr(GetMap(1), colour2_, context);
    const MapSlot amount = GetMap(2);
    // t is not clamped: without thresholds, a value outside 0 .. 1 extrapolates beyond the two
    // colours. The ramp limits only its ends, returning 0 below lower_ and 1 from upper_ on.
    float t = amount.IsUsable() ? IntensityAt(*amount.map, context) : mixAmount_;
    if (useThresholds_)
        t = MixThresholdRamp(t, lower_, upper_);
    return {c1.r * (1 - t) + c2.r * t, c1.g * (1 - t) + c2.g * t, c1.b * (1 - t) + c2.b * t,
            c1.a * (1 - t) + c2.a * t};
}

RgbMultiplyMap::RgbMultiplyMap(const Interface::Maps::RgbMultiply& m) : MultiMap(m), alphaMode_(m.alphaMode) {}

SceneChangeInvalidation RgbMultiplyMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(
        *this, incoming, [this](RgbMultiplyMap& other) { return ExchangeIfDifferent(alphaMode_, other.alphaMode_); });
}

Colour RgbMultiplyMap::GetColour(const ShadingContext& context) const
{
    // An unusable slot counts as opaque black, which makes the product black while its alpha of 1
    // leaves a multiplied alpha unchanged.
    const Colour c1 = InputOr(GetMap(0), {0, 0, 0, 1}, context);
    const Colour c2 = InputOr(GetMap(1), {0, 0, 0, 1}, context);
    // Modes other than 1 and 2 keep the first input's alpha.
    float alpha = c1.a;
    if (alphaMode_ == 1)
        alpha = c2.a;
    else if (alphaMode_ == 2)
        alpha = c1.a * c2.a;
    return {c1.r * c2.r, c1.g * c2.g, c1.b * c2.b, alpha};
}

ExponentialMap::ExponentialMap(const Interface::Maps::Exponential& m) : MultiMap(m), message_(m) {}

SceneChangeInvalidation ExponentialMap::UpdateFromMessage(SceneNode& incoming)
{
    return UpdateMapFromMessage(*this, incoming, [this](ExponentialMap& other) {
        // Only these three fields of message_ follow an update; its other fields keep their
        // constructed values.
        bool changed = ExchangeIfDifferent(message_.multiplier, other.message_.multiplier);
        changed |= ExchangeIfDifferent(message_.base, other.message_.base);
        changed |= ExchangeIfDifferent(message_.exponent, other.message_.exponent);
        return changed;
    });
}

Colour ExponentialMap::GetColour(const ShadingContext& context) const
{
    const MapSlot exponent = GetMap(0);
    // An empty slot reads as 1 per channel with alpha 0, giving multiplier * base ^ exponent,
    // fully transparent.
    const Colour c = exponent.map != nullptr ? exponent.map->GetColour(context) : Colour{1, 1, 1, 0};
    // A negative base would make pow return NaN for fractional exponents.
    const float b = message_.base >= 0.0f ? message_.base : 0.0f; // NaN fails the test too
    // Multiplier 2, base 4, exponent 0.5 and channel 1 give 2 * 4^0.5 = 4. A zero power gives the
    // multiplier itself, even at base 0.
    const auto channel = [&](float x) { return message_.multiplier * std::pow(b, message_.exponent * x); };
    return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

} // namespace Orvex
