/*
 * Blends a pixel with its neighbours under a reconstruction filter. A footprint tabulates the tap
 * weights for non-negative offsets once; the filtering loop looks them up by absolute offset, sums
 * weighted colours over the part of the window inside the grid and divides by the total weight.
 * Single taps can also be accumulated directly, through the same weight calculation but without
 * the table.
 */
#include "framebuffer/FilteredPixel.h"

#include "framebuffer/Filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex {

namespace {

// The share of a neighbour at offset o that lies inside a footprint of half width h.
float Coverage(float halfWidth, float offset)
{
    // The neighbour spans offset - 0.5 to offset + 0.5. With half width 1, offset 0 gives 1.5, cut
    // to 1; offset 1 gives 0.5; offset 2 gives -0.5, raised to 0.
    float k = halfWidth - offset + 0.5f;
    if (k > 1.0f)
        k = 1.0f;
    if (!(k > 0.0f))
        k = 0.0f;
    return k;
}

float TapWeight(const Filter& filter, float ox, float oy)
{
    const float kx = Coverage(filter.GetHalfWidthX(), ox);
    const float ky = Coverage(filter.GetHalfWidthY(), oy);
    // Samples the filter at the middle of the covered part: offset 1 with share 0.5 covers 0.5 to
    // 1, so the filter is read at 0.75.
    const float f = filter.Weight(ox - 0.5f + 0.5f * kx, oy - 0.5f + 0.5f * ky);
    return f * kx * ky;
}

void AddTap(ColourAccumulator& sums, const Colour& c, float w)
{
    // The negated test drops NaN weights too, which would otherwise spoil every sum.
    if (!(w > 0.0f))
        return;
    sums.r += c.r * w;
    sums.g += c.g * w;
    sums.b += c.b * w;
    sums.alpha += c.a * w;
    sums.weight += w;
}

// The last whole offset whose neighbour still has a share of the footprint, below limit.
std::int32_t Reach(float halfWidth, std::uint64_t limit)
{
    std::int32_t reach = 0;
    // Coverage shrinks as the offset grows, so the first offset without a share ends the search.
    // The limit stops a wide filter from tabulating offsets that no pixel pair in the grid can
    // have.
    while (static_cast<std::uint64_t>(reach) + 1 < limit && Coverage(halfWidth, static_cast<float>(reach + 1)) > 0.0f)
        ++reach;
    return reach;
}

} // namespace

void AccumulateFilterTap(ColourAccumulator& sums, const Filter& filter, std::int32_t x, std::int32_t y,
                         const Colour& c, std::int32_t i, std::int32_t j)
{
    AddTap(sums, c, TapWeight(filter, static_cast<float>(std::abs(i - x)), static_cast<float>(std::abs(j - y))));
}

FilterFootprint::FilterFootprint(const Filter& filter, std::uint64_t gridWidth, std::uint64_t gridHeight)
    : reachX(Reach(filter.GetHalfWidthX(), gridWidth)), reachY(Reach(filter.GetHalfWidthY(), gridHeight))
{
    // Filled with dx running fastest, the order in which Weight computes its index.
    weights.reserve(static_cast<std::size_t>(reachX + 1) * static_cast<std::size_t>(reachY + 1));
    for (std::int32_t dy = 0; dy <= reachY; ++dy)
        for (std::int32_t dx = 0; dx <= reachX; ++dx)
            weights.push_back(TapWeight(filter, static_cast<float>(dx), static_cast<float>(dy)));
}

Colour FilteredPixel(std::uint64_t x, std::uint64_t y, const Grid<Colour>& grid, const FilterFootprint& footprint)
{
    const auto width = static_cast<std::int64_t>(grid.GetWidth());
    const auto height = static_cast<std::int64_t>(grid.GetHeight());
    const auto px = static_cast<std::int64_t>(x);
    const auto py = static_cast<std::int64_t>(y);
    // Neighbours beyond the reach have no share of the footprint; the grid's edges clip it.
    const std::int64_t x0 = std::max<std::int64_t>(px - footprint.GetReachX(), 0);
    const std::int64_t x1 = std::min<std::int64_t>(px + footprint.GetReachX(), width - 1);
    const std::int64_t y0 = std::max<std::int64_t>(py - footprint.GetReachY(), 0);
    const std::int64_t y1 = std::min<std::int64_t>(py + footprint.GetReachY(), height - 1);
    ColourAccumulator sums;
    for (std::int64_t j = y0; j <= y1; ++j) {
        // Stepping along the row by pointer relies on the cells of a row being adjacent in memory.
        const Colour* const row = &grid.At(0, static_cast<std::uint64_t>(j));
        for (std::int64_t i = x0; i <= x1; ++i)
            AddTap(sums, row[i], footprint.Weight(static_cast<std::int32_t>(i - px), static_cast<std::int32_t>(j - py)));
    }
    // Reached when no neighbour lay in the grid or all weights were dropped; dividing would give
    // infinities or NaN.
    if (!(sums.weight > 0.0f))
        return kNoFilteredColour;
    const float s = 1.0f / sums.weight;
    return {sums.r * s, sums.g * s, sums.b * s, sums.alpha / sums.weight};
}

Colour FilteredPixel(std::uint64_t x, std::uint64_t y, bool useFloatGrid, const Grid<Colour>& displayGrid,
                     const Grid<Colour>& floatGrid, const std::shared_ptr<const Filter>& filter)
{
    // An empty grid has no centre to measure from.
    if (displayGrid.GetCellCount() == 0)
        return kNoFilteredColour;
    // A pixel past the grid reaches in from where it is.
    const FilterFootprint footprint(*filter, std::max(displayGrid.GetWidth(), x + 1),
                                    std::max(displayGrid.GetHeight(), y + 1));
    return FilteredPixel(x, y, useFloatGrid ? floatGrid : displayGrid, footprint);
}

} // namespace Orvex
