/*
 * Turns pixel colours into packed display words in two steps. The conversion runs a colour
 * function through the output filter over the sampler's region and leaves the words in the display
 * grid; the image builder then copies the wanted rectangle out of that grid, so it must convert
 * first.
 */
#include "framebuffer/DisplayConversion.h"

#include "foundation/ColourCorrection.h"
#include "foundation/ParallelFor.h"
#include "framebuffer/FilteredPixel.h"
#include "framebuffer/GuidedSampler.h"
#include "framebuffer/NumericOverflow.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"

#include <mutex>

namespace Orvex {

std::uint32_t ColourToARGBOutputFilter::operator()(const PixelColourFunction& colour, std::uint64_t x,
                                                   std::uint64_t y) const
{
    Colour c = colour(static_cast<int>(x), static_cast<int>(y));
    // Correction comes before the clamp, so it sees the full range of the colour.
    if (correction != nullptr)
        c = correction->CorrectForDisplay(c);
    c = ClampColour(c, Colour(0.0f, 0.0f, 0.0f, 0.0f), Colour(1.0f, 1.0f, 1.0f, 1.0f));
    // Modes 5 and 6 show the plain colour. In the others a channel of 0.5 under a diagnostic of 1
    // becomes 0.15 + 0.7 = 0.85; alpha is left alone.
    if (mode != 5 && mode != 6) {
        const Colour diagnostic = sampler.GetDiagnostics().GetDiagnosticColour(mode, x, y);
        c.r = 0.3f * c.r + 0.7f * diagnostic.r;
        c.g = 0.3f * c.g + 0.7f * diagnostic.g;
        c.b = 0.3f * c.b + 0.7f * diagnostic.b;
    }
    return c.ToARGB();
}

void ConvertToDisplayPixels(GuidedSampler& sampler, PixelColourFunction& colour, int mode)
{
    {
        // Held from fetching the correction pointer until its last use by the filter.
        const std::lock_guard<std::mutex> lock(GetFramebufferLock());
        const ColourToARGBOutputFilter filter(sampler, mode, GetGlobalColourCorrection());
        sampler.GetDiagnostics().GetDisplayGrid().ApplyFilter(colour, filter, sampler.GetRegion());
    }
    colour.clear();
}

void BuildDisplayImage(GuidedSampler& sampler, const Grid<Colour>& colours, const Filter& filter, std::int32_t mode,
                       const std::optional<Pixel::Region>& renderRegion, std::vector<std::uint32_t>& words)
{
    const FilterFootprint footprint(filter, colours.GetWidth(), colours.GetHeight());
    // Captures the local footprint by reference, so the function must not outlive this call.
    PixelColourFunction colour = [&colours, &footprint](int x, int y) {
        return FilteredPixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), colours, footprint);
    };
    ConvertToDisplayPixels(sampler, colour, mode);
    const Pixel::Region rectangle =
        renderRegion ? *renderRegion : Pixel::Region(0, 0, colours.GetWidth(), colours.GetHeight());
    const std::uint32_t width = Narrow32(rectangle.maxX - rectangle.minX);
    const std::uint32_t height = Narrow32(rectangle.maxY - rectangle.minY);
    words.resize(static_cast<std::size_t>(width) * height);
    const Pixel::Region& region = sampler.GetRegion();
    const SamplingDiagnostics& diagnostics = sampler.GetDiagnostics();
    ParallelFor(0, height, [&](std::uint64_t row) {
        for (std::uint64_t column = 0; column < width; ++column) {
            const std::uint64_t x = rectangle.minX + column, y = rectangle.minY + row;
            // Words are addressed by image position but stored relative to the rectangle: with
            // minX 10, image column 12 lands in column 2.
            words[row * width + column] = region.Contains({x, y}) ? diagnostics.GetDisplayWord(x, y) : 0;
        }
    });
}

} // namespace Orvex
