#pragma once
// The shown and saved colour of a pixel: the per-pixel average colours of the pixel and its
// neighbours, each weighted by the filter at the middle of the part of the neighbour that
// lies inside the footprint, times that part's share of the neighbour.
#include "foundation/Colour.h"
#include "foundation/Grid.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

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

// A filter's tap weights for the pixels of a grid of one size: a neighbour's weight depends
// only on its offset in whole pixels, so a pass over many pixels evaluates the filter once per
// offset.
class FilterFootprint {
public:
    FilterFootprint(const Filter& filter, std::uint64_t gridWidth, std::uint64_t gridHeight);

    // The farthest offsets with a share of the footprint, at most the grid's size.
    std::int32_t GetReachX() const { return reachX; }
    std::int32_t GetReachY() const { return reachY; }
    // The weight at offset (dx, dy), |dx| <= reach x and |dy| <= reach y.
    float Weight(std::int32_t dx, std::int32_t dy) const
    {
        return weights[static_cast<std::size_t>(std::abs(dx)) +
                       static_cast<std::size_t>(std::abs(dy)) * static_cast<std::size_t>(reachX + 1)];
    }

private:
    std::int32_t reachX;
    std::int32_t reachY;
    std::vector<float> weights;
};

// Pixel (x, y) of the grid through a footprint built for the grid's size. Re-entrant: it only
// reads the grid.
Colour FilteredPixel(std::uint64_t x, std::uint64_t y, const Grid<Colour>& grid, const FilterFootprint& footprint);

// Pixel (x, y) of the chosen grid (floating-point when asked, else display-range); both grids
// have one size.
Colour FilteredPixel(std::uint64_t x, std::uint64_t y, bool useFloatGrid, const Grid<Colour>& displayGrid,
                     const Grid<Colour>& floatGrid, const std::shared_ptr<const Filter>& filter);

} // namespace Orvex
