#pragma once
// The shown and saved colour of a pixel: the per-pixel average colours of the pixel and its
// neighbours, each weighted by the filter at the middle of the part of the neighbour that
// lies inside the footprint, times that part's share of the neighbour.
#include "foundation/Colour.h"
#include "framebuffer/Grid.h"

#include <cstdint>
#include <memory>

namespace Orvex {

class Filter;

// The colour of a pixel with no usable neighbour.
inline constexpr Colour kNoFilteredColour{0.0f, 0.0f, 0.0f, -1.0f};

struct ColourAccumulator {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float alpha = 0.0f;
    float weight = 0.0f;
};

// Adds neighbour (i, j) of colour c to the sums for pixel (x, y); taps of weight 0 or less
// are dropped.
void AccumulateFilterTap(ColourAccumulator& sums, const Filter& filter, std::int32_t x, std::int32_t y,
                         const Colour& c, std::int32_t i, std::int32_t j);

// Pixel (x, y) of the chosen grid (floating-point when asked, else display-range); both grids
// have one size. Re-entrant: it only reads the grids.
Colour FilteredPixel(std::uint64_t x, std::uint64_t y, bool useFloatGrid, const Grid<Colour>& displayGrid,
                     const Grid<Colour>& floatGrid, std::shared_ptr<const Filter> filter);

} // namespace Orvex
