// The passes over whole grids take shortcuts (filter weights per offset, each sampled pixel's
// colour once per contrast pass); they must give exactly what the per-pixel forms give.
#include "SamplingSettings.h"

#include "framebuffer/ContrastFilter.h"
#include "framebuffer/Filter.h"
#include "framebuffer/FilterTable.h"
#include "framebuffer/FilteredPixel.h"
#include "framebuffer/GuidedSampler.h"
#include "foundation/ParallelFor.h"
#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Orvex;

// The reference sums filter taps over the whole grid for each position, and both forms of
// FilteredPixel must return the same colour, for each filter in the table.
TEST(WholeGridPassesTest, FootprintFilteringEqualsEveryTapOfTheGrid)
{
    // Width and height differ and each channel varies in its own way with x and y, so a swapped
    // axis or a shifted tap changes the result.
    Grid<Colour> grid(11, 7);
    for (std::uint64_t y = 0; y < grid.GetHeight(); ++y)
        for (std::uint64_t x = 0; x < grid.GetWidth(); ++x)
            grid.At(x, y) = Colour(0.1f * static_cast<float>(x), 0.3f * static_cast<float>(y),
                                   static_cast<float>((x * 7 + y * 3) % 5), 0.05f * static_cast<float>(x + y));
    // The table has to be filled before it is walked below.
    InitFilterTable();
    for (const auto& [id, filter] : GetFilterTable()) {
        SCOPED_TRACE(id);
        // One footprint serves each pixel of the grid for this filter, so it may depend on the
        // filter and the grid size but not on the position.
        const FilterFootprint footprint(*filter, grid.GetWidth(), grid.GetHeight());
        // One column and row past the grid too, for the single-pixel form: their neighbours
        // inside still count.
        for (std::int32_t y = 0; y <= 7; ++y) {
            for (std::int32_t x = 0; x <= 11; ++x) {
                ColourAccumulator sums;
                // All 77 pixels are offered as taps, so the reference relies on no bounds of its
                // own about how far a filter reaches.
                for (std::int32_t j = 0; j < 7; ++j)
                    for (std::int32_t i = 0; i < 11; ++i)
                        AccumulateFilterTap(sums, *filter, x, y, grid.At(static_cast<std::uint64_t>(i),
                                                                          static_cast<std::uint64_t>(j)), i, j);
                // Colours are multiplied by the reciprocal of the weight while alpha is divided by
                // it. The two can round differently in the last bit, so the expected value has to
                // keep both forms. A weight of zero takes the marker colour instead of a division
                // by zero.
                const Colour expected = sums.weight > 0.0f
                                            ? Colour(sums.r * (1.0f / sums.weight), sums.g * (1.0f / sums.weight),
                                                     sums.b * (1.0f / sums.weight), sums.alpha / sums.weight)
                                            : kNoFilteredColour;
                const auto ux = static_cast<std::uint64_t>(x), uy = static_cast<std::uint64_t>(y);
                // The footprint form is asked for pixels inside the grid; at x = 11 or y = 7 the
                // other form is checked alone.
                if (grid.Contains(ux, uy)) {
                    ASSERT_EQ(FilteredPixel(ux, uy, grid, footprint), expected) << x << ", " << y;
                }
                ASSERT_EQ(FilteredPixel(ux, uy, false, grid, grid, filter), expected) << x << ", " << y;
            }
        }
    }
    DestroyFilterTable();
}

// Apply fills a whole grid in one pass, and each of its cells must equal what PixelContrast
// computes for that pixel alone.
TEST(WholeGridPassesTest, ContrastPassEqualsPixelContrastEverywhere)
{
    const test::ScopedRenderSettings settings;
    const std::uint64_t width = 40, height = 30;
    Grid<PixelSample> pixels(width, height);
    GuidedSampler sampler(pixels, std::nullopt, test::SettingsLimits());
    sampler.SetSize(width, height, std::nullopt);
    // Sparse sampled pixels, so that most window cells refer to a centre elsewhere.
    for (std::uint64_t y = 1; y < height; y += 3) {
        // The first column shifts from one sampled row to the next: row 1 starts at 1, row 4 at 0,
        // row 7 at 3 and row 10 at 2.
        for (std::uint64_t x = (y * 5) % 4; x < width; x += 4) {
            // Values run from 0 to 1 in tenths; the pixel at (1, 1) gets 20 % 11 = 9, so 0.9.
            const float v = static_cast<float>((x * 13 + y * 7) % 11) / 10.0f;
            pixels.At(x, y).AddSample(StoredSample{Vector2(0.5f, 0.5f), Colour(v, 1.0f - v, 0.5f * v, 1.0f), false});
            // Stamping follows the sample and must precede GetMergedVoronoiGrid, since the stamps
            // are what the merged grid is made from.
            sampler.StampFirstSample(pixels.At(x, y), x, y);
        }
    }
    Grid<float> density(width, height);
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x)
            density.At(x, y) = static_cast<float>((x + 2 * y) % 3) * 2.0f; // windows of 5, 3 and 3
    const VoronoiGrid& voronoi = sampler.GetMergedVoronoiGrid();
    const WeberContrastFilterSW filter(density);
    Grid<Vector4> contrast(width, height);
    filter.Apply(voronoi, contrast);
    int nonZero = 0;
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const Vector4 expected = filter.PixelContrast(voronoi, static_cast<std::int64_t>(x),
                                                          static_cast<std::int64_t>(y), nullptr);
            ASSERT_EQ(contrast.At(x, y), expected) << x << ", " << y;
            nonZero += expected == Vector4() ? 0 : 1;
        }
    }
    // Two passes that return zero everywhere would agree as well, so more than 100 of the 1200
    // pixels must have a contrast.
    EXPECT_GT(nonZero, 100);
}

// Fills the sampler's grids through its normal stages, resets it, and expects each pixel of the
// region to read as untouched.
TEST(WholeGridPassesTest, ResetClearsEveryGridOfTheRegion)
{
    const test::ScopedSampleLimits limits(1.0f, 4.0f);
    // Upper bounds are exclusive, giving 32 x 24 pixels. The region starts away from the origin,
    // so mixing frame and region coordinates would show.
    const Pixel::Region region(8, 4, 40, 28);
    Grid<PixelSample> pixels(region.maxX - region.minX, region.maxY - region.minY);
    GuidedSampler sampler(pixels, std::nullopt, test::SettingsLimits());
    sampler.SetSize(48, 32, region);
    sampler.Reset(test::SettingsLimits());
    // Every grid holds something: counts and budgets from the stages, stamps on several
    // workers, densities and contrasts from the measurement, computed flags.
    Vector2 position;
    for (int i = 0; i < 2000 && sampler.NextPosition(position); ++i) {
    }
    // Each row writes to its own pixels, so rows can run on different workers. Starting at y % 3
    // stamps a third of the region in a diagonal pattern.
    ParallelFor(0, pixels.GetHeight(), [&](std::uint64_t y) {
        for (std::uint64_t x = y % 3; x < pixels.GetWidth(); x += 3) {
            pixels.At(x, y).samples.assign(2, StoredSample{});
            // Pixels are indexed from the region's corner but the sampler takes frame coordinates:
            // cell (0, 0) is stamped as (8, 4).
            sampler.StampFirstSample(pixels.At(x, y), region.minX + x, region.minY + y);
            sampler.SetComputed(region.minX + x, region.minY + y);
        }
    });
    for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i)
        pixels.Data()[i].samples.clear(); // the contrast pass reads no colours of these
    sampler.Update();

    sampler.Reset(test::SettingsLimits());
    const VoronoiGrid& voronoi = sampler.GetMergedVoronoiGrid();
    for (std::uint64_t y = region.minY; y < region.maxY; ++y) {
        for (std::uint64_t x = region.minX; x < region.maxX; ++x) {
            ASSERT_EQ(sampler.GetDensity(x, y), 0.0f);
            ASSERT_EQ(sampler.GetContrast(x, y), Vector4());
            ASSERT_EQ(sampler.GetBudget(x, y), 0.0f);
            ASSERT_EQ(sampler.GetCount(x, y), 0);
            ASSERT_FALSE(sampler.IsComputed(x, y));
            // The merged grid is indexed from the region's corner, unlike the getters above.
            ASSERT_EQ(voronoi.At(x - region.minX, y - region.minY), VoronoiDistanceReference());
        }
    }
}

} // namespace
