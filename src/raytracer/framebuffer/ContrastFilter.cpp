/*
 * Measures how far each pixel's colour stands out from its surroundings, as |own - mean| / mean
 * per channel. A full pass has two stages: the first averages the samples of the centre pixels
 * into a cache, and the second slides a window over the contrast grid and looks colours up by
 * Voronoi cell index. Windows reach into other rows, so the first stage must be complete before
 * the second starts. A single pixel can also be measured without the cache; both routes share one
 * window routine and differ only in where its colours come from.
 */
#include "framebuffer/ContrastFilter.h"

#include "foundation/ParallelFor.h"
#include "framebuffer/AverageSampleColour.h"
#include "framebuffer/NumericOverflow.h"
#include "framebuffer/PixelSample.h"
#include "framebuffer/PixelToneMapping.h"

#include <cmath>
#include <memory>
#include <optional>

namespace Orvex {

namespace {

constexpr float kFloor = 1e-5f;

// A colour without initialisers, so that a pass's store of them is not written twice.
struct CachedColour {
    float r, g, b, a;
};

float Weber(float own, float mean)
{
    // The floor keeps the quotient finite over a black window: own 0.5 against mean 0.25 gives 1,
    // against mean 0 it gives 0.5 / 1e-5 = 50000.
    return std::fabs(own - mean) / (mean >= kFloor ? mean : kFloor);
}

} // namespace

std::shared_ptr<ContrastFilter> MakeWeberContrastFilter(const Grid<float>& density, const ResolvedAverages* resolved)
{
    return std::make_shared<WeberContrastFilterSW>(density, resolved);
}

const PixelSample* NearestSampledPixel(const VoronoiGrid& voronoi, std::uint64_t x, std::uint64_t y)
{
    const std::optional<std::uint64_t> cell = NearestSampledCell(voronoi, x, y);
    // A centre's cell holds a pixel address in reference, other cells a centre's index, so the
    // cast is valid only for the index found above.
    return cell ? reinterpret_cast<const PixelSample*>(voronoi.Data()[*cell].reference) : nullptr;
}

template <class ColourOfCell>
Vector4 WeberContrastFilterSW::WindowContrast(const VoronoiGrid& voronoi, std::int64_t x, std::int64_t y,
                                              const ColourOfCell& colourOf) const
{
    const std::optional<std::uint64_t> own = NearestSampledCell(voronoi, static_cast<std::uint64_t>(x),
                                                                static_cast<std::uint64_t>(y));
    if (!own)
        return {};
    const auto n = static_cast<std::int64_t>(WindowSide(x, y));
    // Side 5 covers x - 2 to x + 2 and side 3 covers x - 1 to x + 1; side 4 is lopsided, x - 2 to
    // x + 1.
    const std::int64_t h = n / 2;

    Colour sums(0.0f, 0.0f, 0.0f, 0.0f);
    int count = 0;
    for (std::int64_t q = y - h; q < y - h + n; ++q) {
        for (std::int64_t p = x - h; p < x - h + n; ++p) {
            // Left of or above the grid the signed coordinate wraps to a huge unsigned one, so one
            // bounds test handles all four edges.
            const auto up = static_cast<std::uint64_t>(p);
            const auto uq = static_cast<std::uint64_t>(q);
            if (!voronoi.Contains(up, uq))
                continue;
            const std::optional<std::uint64_t> nearest = NearestSampledCell(voronoi, up, uq);
            if (!nearest)
                continue;
            // A sampled pixel that is nearest to several window cells is added once for each, so
            // it weighs by the area it stands for.
            const Colour c = colourOf(*nearest);
            // Written as a negation so that a NaN alpha is skipped along with a negative one.
            if (!(c.a >= 0.0f))
                continue;
            sums.r += c.r;
            sums.g += c.g;
            sums.b += c.b;
            sums.a += c.a;
            ++count;
        }
    }
    // Also catches a window in which nothing was counted, which would otherwise divide by zero
    // below.
    if (sums.r == 0.0f && sums.g == 0.0f && sums.b == 0.0f && sums.a == 0.0f)
        return {};
    const float inverse = 1.0f / static_cast<float>(count);
    const Colour mean(sums.r * inverse, sums.g * inverse, sums.b * inverse, sums.a * inverse);
    const Colour mine = colourOf(*own);
    return {Weber(mine.r, mean.r), Weber(mine.g, mean.g), Weber(mine.b, mean.b), Weber(mine.a, mean.a)};
}

void WeberContrastFilterSW::Apply(const VoronoiGrid& voronoi, Grid<Vector4>& contrast) const
{
    const std::shared_ptr<const ToneMapper> toneMapper = GetPixelToneMapper();
    // Each sampled pixel's colour once: a window visits it for up to 25 neighbours. Only the
    // centres' cells are written and read, so the store starts uninitialised.
    const auto cache = std::make_unique_for_overwrite<CachedColour[]>(voronoi.GetCellCount());
    const std::uint64_t width = voronoi.GetWidth();
    ParallelFor(0, voronoi.GetHeight(), [&](std::uint64_t y) {
        const auto centre = [&](std::uint64_t x) -> const PixelSample* {
            const VoronoiDistanceReference& cell = voronoi.At(x, y);
            return cell.IsCentre() ? reinterpret_cast<const PixelSample*>(cell.reference) : nullptr;
        };
        for (std::uint64_t x = 0; x < width; ++x) {
            // The list is requested two distances ahead and the first sample one, so the list has
            // time to arrive first; the bounds keep the look-ahead inside the row.
            if (x + 2 * PixelSample::kPrefetchDistance < width)
                if (const PixelSample* const ahead = centre(x + 2 * PixelSample::kPrefetchDistance))
                    ahead->PrefetchList();
            if (x + PixelSample::kPrefetchDistance < width)
                if (const PixelSample* const ahead = centre(x + PixelSample::kPrefetchDistance))
                    ahead->PrefetchFirstSample();
            if (const PixelSample* const pixel = centre(x)) {
                // The flags are indexed by region coordinates but the colours by image
                // coordinates, hence the added minimum. A pixel updated since must be averaged
                // again.
                const bool known = resolved != nullptr && !pixel->updated && resolved->resolved.At(x, y) != 0;
                const Colour c = known ? resolved->colours.At(x + resolved->minX, y + resolved->minY)
                                       : AverageSampleColour(*pixel, element, false, toneMapper.get());
                cache[x + y * width] = {c.r, c.g, c.b, c.a};
            }
        }
    });
    const CachedColour* const cached = cache.get();
    ParallelFor(0, contrast.GetHeight(), [&](std::uint64_t y) {
        for (std::uint64_t x = 0; x < contrast.GetWidth(); ++x)
            contrast.At(x, y) = WindowContrast(voronoi, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y),
                                               [cached](std::uint64_t cell) {
                                                   const CachedColour& c = cached[cell];
                                                   return Colour(c.r, c.g, c.b, c.a);
                                               });
    });
}

Vector4 WeberContrastFilterSW::PixelContrast(const VoronoiGrid& voronoi, std::int64_t x, std::int64_t y,
                                             const ToneMapper* toneMapper) const
{
    // Averages samples afresh for each window cell, so this suits a few pixels rather than a whole
    // pass.
    return WindowContrast(voronoi, x, y, [&](std::uint64_t cell) {
        return AverageSampleColour(*reinterpret_cast<const PixelSample*>(voronoi.Data()[cell].reference), element,
                                   false, toneMapper);
    });
}

std::uint64_t WeberContrastFilterSW::WindowSide(std::int64_t x, std::int64_t y) const
{
    const float d = density.At(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
    // Density 1 gives sqrt(25 / 1) = 5, 1.5 gives 4.08 and so 4, 4 gives 2.5, raised to 3 below.
    // Zero or NaN density takes the full radius.
    const float s = d > 0.0f || d < 0.0f ? std::sqrt(static_cast<float>(radius * radius) / d)
                                         : static_cast<float>(radius);
    // A negative density makes the root NaN, which fails this comparison.
    if (!(s > -1.0f)) {
        LogNumericOverflow(NumericOverflow::Negative);
        return 3;
    }
    // A tiny density can overflow the quotient to infinity, and converting that to an integer is
    // undefined.
    if (s >= 0x1p64f) {
        LogNumericOverflow(NumericOverflow::Positive);
        return radius;
    }
    const auto n = static_cast<std::uint64_t>(s);
    return n < 3 ? 3 : std::min(n, radius);
}

} // namespace Orvex
