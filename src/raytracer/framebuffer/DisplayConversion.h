#pragma once
// The display words of the render region: each pixel's colour, corrected for display,
// clamped, blended with a diagnostic colour of the guided sampler's state and packed as
// 0xAARRGGBB into the guided sampler's display grid.
#include "foundation/Colour.h"
#include "foundation/Grid.h"
#include "foundation/Pixel.h"

#include <boost/function.hpp>
#include <cstdint>
#include <optional>
#include <vector>

namespace Orvex {

class Filter;
class GuidedSampler;

namespace ColourCorrection {
class ColourCorrectionManager;
}

// The colour of the image pixel (x, y), usually its filtered colour.
using PixelColourFunction = boost::function<Colour(int, int)>;

class ColourToARGBOutputFilter {
public:
    ColourToARGBOutputFilter(const GuidedSampler& sampler_, int mode_,
                             const ColourCorrection::ColourCorrectionManager* correction_)
        : sampler(sampler_), mode(mode_), correction(correction_)
    {
    }

    std::uint32_t operator()(const PixelColourFunction& colour, std::uint64_t x, std::uint64_t y) const;

private:
    const GuidedSampler& sampler;
    int mode;
    const ColourCorrection::ColourCorrectionManager* correction; // may be null
};

// Runs under the colour-correction lock, rows on the worker team; the function is consumed
// (empty on return).
void ConvertToDisplayPixels(GuidedSampler& sampler, PixelColourFunction& colour, int mode);
// The display words of the image, the filtered `colours` converted for a diagnostics mode, into
// `words`: those of the render region when one is set, else those of the whole image; 0 outside
// the sampler's region.
void BuildDisplayImage(GuidedSampler& sampler, const Grid<Colour>& colours, const Filter& filter, std::int32_t mode,
                       const std::optional<Pixel::Region>& renderRegion, std::vector<std::uint32_t>& words);

} // namespace Orvex
