/*
 * Converts between RGB and hue, saturation, value by way of six hue sectors. Orange (1, 0.5, 0)
 * has 0.5 sixths, so hue 0.0833; on the way back f is 0.5 in sector 0, and u = 0.5 restores the
 * green channel.
 */
#include "foundation/ColourSpaces.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

HSV RGBToHSV(const Colour& c)
{
    const float max = std::max({c.r, c.g, c.b});
    const float min = std::min({c.r, c.g, c.b});
    // Grey has no hue, and leaving here keeps the divisions by d away from zero.
    if (max == min)
        return {0.0f, 0.0f, max};
    const float d = max - min;
    float sixths;
    // Testing which other channel is the minimum picks the sector next to red. Pure red takes the
    // second branch: 5 + 1 = 6 sixths, hue 1.
    if (c.r == max)
        sixths = c.g != min ? 1.0f - (max - c.g) / d : 5.0f + (max - c.b) / d;
    else if (c.g == max)
        sixths = c.b != min ? 3.0f - (max - c.b) / d : 1.0f + (max - c.r) / d;
    else
        sixths = c.r != min ? 5.0f - (max - c.r) / d : 3.0f + (max - c.g) / d;
    return {sixths * 0.16666667f, d / max, max};
}

Colour HSVToRGB(const HSV& hsv)
{
    // Only the fraction of the hue counts, so hue 1 and hue 0 both give f = 0, red.
    const float f = (hsv.h - std::trunc(hsv.h)) * 6.0f;
    // A colour with an infinite or undefined channel has no hue; its channels stay undefined.
    const int sector = std::isfinite(f) ? static_cast<int>(f) : 0;
    const float t = f - static_cast<float>(sector);
    const float v = hsv.v;
    const float p = (1.0f - hsv.s) * v;
    // q falls from v to p across a sector as t goes from 0 to 1, while u rises from p to v.
    const float q = (1.0f - t * hsv.s) * v;
    const float u = (1.0f - (1.0f - t) * hsv.s) * v;
    switch (sector) {
    case 0:
        return {v, u, p, 1.0f};
    case 1:
        return {q, v, p, 1.0f};
    case 2:
        return {p, v, u, 1.0f};
    case 3:
        return {p, q, v, 1.0f};
    case 4:
        return {u, p, v, 1.0f};
    default:
        return {v, p, q, 1.0f};
    }
}

} // namespace Orvex
