/*
 * Turns an exposure into a scale once, at construction, and applies it to colours, passing alpha
 * through unchanged.
 */
#include "output/ToneMapper.h"

#include "foundation/ColourSpaces.h"

#include <cmath>

namespace Orvex {

SimpleToneMapper::SimpleToneMapper(float exposure) : scale_(std::exp(exposure)) {}

Colour SimpleToneMapper::Map(const Colour& c) const
{
    const float k = 1.0f / scale_;
    return {k * c.r, k * c.g, k * c.b, c.a};
}

BetterToneMapper::BetterToneMapper(float exposure) : scale_(std::exp(exposure)) {}

Colour BetterToneMapper::Map(const Colour& c) const
{
    // A NaN channel compares as equal to 0 here.
    const auto zero = [](float x) { return !(x < 0.0f) && !(x > 0.0f); };
    if (zero(c.r) && zero(c.g) && zero(c.b))
        return {0.0f, 0.0f, 0.0f, c.a};
    HSV hsv = RGBToHSV(c);
    // With exposure 0 the scale is 1, so v = 1 becomes 0.5 and v = 3 becomes 0.75.
    hsv.v = hsv.v / (hsv.v + scale_);
    const Colour mapped = HSVToRGB(hsv);
    return {mapped.r, mapped.g, mapped.b, c.a};
}

} // namespace Orvex
