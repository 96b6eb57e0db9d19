/*
 * Turns the sampler's state into colours and copies out display words. Resize sets the corner that
 * later lookups subtract from image coordinates, so it has to come first. Colours are worked out
 * on demand from the sampler and the render settings, without touching the display grid.
 */
#include "framebuffer/SamplingDiagnostics.h"

#include "framebuffer/GuidedSampler.h"

#include "framebuffer/NumericOverflow.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex {

namespace {

// A budget as a signed 16-bit count, truncated toward zero through its magnitude.
std::int32_t BudgetCount(float budget)
{
    // Truncating the magnitude and restoring the sign at the end gives -2.7 as -2. NaN fails both
    // tests below and counts as 0.
    const float magnitude = std::trunc(std::fabs(budget));
    std::int32_t count = 0;
    // Checked before the conversion, which is undefined for a float beyond the integer's range;
    // -40000 ends as -32767.
    if (magnitude >= 32768.0f) {
        LogNumericOverflow(NumericOverflow::Positive);
        count = 32767;
    } else if (magnitude > 0.0f) {
        count = static_cast<std::int32_t>(magnitude);
    }
    return budget < 0.0f ? -count : count;
}

} // namespace

void SamplingDiagnostics::Resize(const Pixel::Region& region)
{
    corner = region.Min();
    display.Resize(region.maxX - region.minX, region.maxY - region.minY);
}

Colour SamplingDiagnostics::GetDiagnosticColour(int mode, std::uint64_t x, std::uint64_t y) const
{
    const float limit = GetRenderSettings().GetMaxSamples();
    switch (mode) {
    case 0: {
        // The pixel grid is indexed from the region's corner, while the sampler's own getters
        // below take image coordinates.
        const std::size_t n = sampler.GetPixels().At(x - corner.x, y - corner.y).samples.size();
        if (n == 0)
            return {0.0f, 1.0f, 0.0f, 1.0f};
        if (n == 1)
            return {0.0f, 0.0f, 1.0f, 1.0f};
        return {1.0f, static_cast<float>(n) / limit, 0.0f, 1.0f};
    }
    case 1: {
        const Vector4& c = sampler.GetContrast(x, y);
        const float largest = std::max(std::max(c.x, c.y), std::max(c.z, c.w));
        return {largest, largest, largest, 1.0f};
    }
    case 2: {
        const float d = sampler.GetDensity(x, y);
        if (d < 1.0f)
            return {0.0f, 0.0f, d, 1.0f};
        // Blue stays full from density 1 on and green grows: 4 of a maximum 16 gives (0, 0.25, 1).
        return {0.0f, d / sampler.GetMaximumSamples(), 1.0f, 1.0f};
    }
    case 3: {
        // Whole counts only, so a budget of 0.9 shows black here but green 0.9 in mode 4.
        const auto b = static_cast<float>(BudgetCount(sampler.GetBudget(x, y)));
        if (b > 0.0f)
            return {b / limit, 1.0f, 0.0f, 1.0f};
        if (b < 0.0f)
            return {1.0f, 0.0f, -b / limit, 1.0f};
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
    case 4: {
        const float b = sampler.GetBudget(x, y);
        if (b > 1.0f)
            return {1.0f, 1.0f, b / limit, 1.0f};
        if (b > 0.0f)
            return {0.0f, b, 0.0f, 1.0f};
        if (b == 0.0f)
            return {0.0f, 0.0f, 0.0f, 1.0f};
        if (b >= -1.0f)
            return {-b, 0.0f, 0.0f, 1.0f};
        return {1.0f, -b / limit, 1.0f, 1.0f};
    }
    default:
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

// Rows are placed relative to y0: with w = 10, row y0 + 2 fills out[20] to out[29].
void SamplingDiagnostics::CopyDisplayRow(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint32_t* out,
                                         std::uint64_t y) const
{
    for (std::uint64_t x = x0; x < x0 + w; ++x)
        out[w * (y - y0) + (x - x0)] = GetDisplayWord(x, y);
}

} // namespace Orvex
