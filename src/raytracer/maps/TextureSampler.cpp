/*
 * Holds the filter arithmetic that doesn't depend on the texel type.
 */
#include "maps/TextureSampler.h"

#include <algorithm>

namespace Orvex {

float MipLevelForFootprint(int width, int height, float footprint, int highest)
{
    const double level = std::log(double(std::min(width, height)) * double(footprint)) * (1.0 / std::log(2.0));
    // Written negated to catch NaN as well as the minus infinity of a zero footprint. A shorter
    // side of 256 with footprint 1/64 covers 4 texels, level 2.
    if (!(level >= 0.0))
        return 0.0f;
    if (level > highest)
        return static_cast<float>(highest);
    return static_cast<float>(level);
}

std::array<float, 4> CatmullRomWeights(float t)
{
    t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights sum to 1: t = 0 gives (0, 1, 0, 0), t = 0.5 gives (-0.0625, 0.5625, 0.5625,
    // -0.0625).
    return {t2 - 0.5f * t3 - 0.5f * t, 1.5f * t3 - 2.5f * t2 + 1.0f, 2.0f * t2 - 1.5f * t3 + 0.5f * t,
            0.5f * t3 - 0.5f * t2};
}

} // namespace Orvex
