#include "framebuffer/FilteredPixel.h"

#include "framebuffer/Filter.h"

#include <cmath>
#include <cstdlib>

namespace Orvex {

namespace {

// The share of a neighbour at offset o that lies inside a footprint of half width h.
float Coverage(float halfWidth, float offset)
{
    float k = halfWidth - offset + 0.5f;
    if (k > 1.0f)
        k = 1.0f;
    if (!(k > 0.0f))
        k = 0.0f;
    return k;
}

} // namespace

void AccumulateFilterTap(ColourAccumulator& sums, const Filter& filter, std::int32_t x, std::int32_t y,
                         const Colour& c, std::int32_t i, std::int32_t j)
{
    const float ox = static_cast<float>(std::abs(i - x));
    const float oy = static_cast<float>(std::abs(j - y));
    const float kx = Coverage(filter.GetHalfWidthX(), ox);
    const float ky = Coverage(filter.GetHalfWidthY(), oy);
    const float f = filter.Weight(ox - 0.5f + 0.5f * kx, oy - 0.5f + 0.5f * ky);
    const float w = f * kx * ky;
    if (!(w > 0.0f))
        return;
    sums.r += c.r * w;
    sums.g += c.g * w;
    sums.b += c.b * w;
    sums.alpha += c.a * w;
    sums.weight += w;
}

Colour FilteredPixel(std::uint64_t x, std::uint64_t y, bool useFloatGrid, const Grid<Colour>& displayGrid,
                     const Grid<Colour>& floatGrid, std::shared_ptr<const Filter> filter)
{
    // An empty grid has no centre to measure from.
    if (displayGrid.GetCellCount() == 0)
        return kNoFilteredColour;
    const auto width = static_cast<std::int32_t>(displayGrid.GetWidth());
    const auto height = static_cast<std::int32_t>(displayGrid.GetHeight());
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float u = (static_cast<float>(x) + 0.5f) / w;
    const float v = 1.0f - (static_cast<float>(y) + 0.5f) / h;
    const float cx = w * u;
    const float cy = (1.0f - v) * h;

    auto x0 = static_cast<std::int32_t>(std::floor(cx - filter->GetHalfWidthX()));
    auto x1 = static_cast<std::int32_t>(std::ceil(cx + filter->GetHalfWidthX()));
    auto y0 = static_cast<std::int32_t>(std::floor(cy - filter->GetHalfWidthY()));
    auto y1 = static_cast<std::int32_t>(std::ceil(cy + filter->GetHalfWidthY()));
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 >= width ? width - 1 : x1;
    y1 = y1 >= height ? height - 1 : y1;
    if (y1 < y0)
        return kNoFilteredColour;

    const Grid<Colour>& grid = useFloatGrid ? floatGrid : displayGrid;
    const auto px = static_cast<std::int32_t>(x);
    const auto py = static_cast<std::int32_t>(y);
    ColourAccumulator sums;
    for (std::int32_t j = y0; j <= y1; ++j) {
        for (std::int32_t i = x0; i <= x1; ++i)
            AccumulateFilterTap(sums, *filter, px, py, grid.At(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j)),
                                i, j);
    }
    if (!(sums.weight > 0.0f))
        return kNoFilteredColour;
    const float s = 1.0f / sums.weight;
    return {sums.r * s, sums.g * s, sums.b * s, sums.alpha / sums.weight};
}

} // namespace Orvex
