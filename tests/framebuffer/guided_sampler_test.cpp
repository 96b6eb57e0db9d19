/*
 * Checks how a guided sampler hands out image positions stage by stage, and how the first sample
 * of a pixel is spread over a grid of nearest centres. The fixture ties a sampler to its own pixel
 * grid, sizes both and resets the sampler from the settings, so tests that need particular limits
 * scope them before building it. Some tests then drain stages and read counts, budgets and scales.
 * Others stamp pixels and read the merged grid, or write samples straight into the pixels and call
 * Update before reading densities.
 */
#include "SamplingSettings.h"
#include "interface/LogCapture.h"

#include "foundation/ParallelFor.h"
#include "framebuffer/GuidedSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace Orvex;
using test::ScopedSampleLimits;

// A guided sampler over a whole image of the given size, with its own pixel grid.
struct SamplerFixture {
    SamplerFixture(std::uint32_t width, std::uint32_t height, std::optional<Pixel::Region> region = std::nullopt)
        : sampler(pixels, std::nullopt, test::SettingsLimits())
    {
        // The region is known only after SetSize, and it gives the pixel grid its size; a region
        // from (64, 128) to (74, 138) makes a 10 x 10 grid.
        sampler.SetSize(width, height, region);
        const Pixel::Region& r = sampler.GetRegion();
        pixels.Resize(r.maxX - r.minX, r.maxY - r.minY);
        sampler.Reset(test::SettingsLimits());
    }

    // Hands out positions until the stage runs dry; the count of positions.
    int DrainStage()
    {
        int handed = 0;
        Vector2 position;
        // The call that returns false ends the loop but leaves the spent stage current; the next
        // call moves on to the following stage.
        while (sampler.NextPosition(position))
            ++handed;
        return handed;
    }

    // Declared before the sampler, which is constructed from it: members are initialised in
    // declaration order.
    Grid<PixelSample> pixels;
    GuidedSampler sampler;
};

TEST(GuidedSamplerTest, RandomStageThenSixGuidedStages)
{
    const ScopedSampleLimits limits(1.0f, 4.0f);
    SamplerFixture f(10, 10);
    EXPECT_TRUE(f.sampler.IsRandomStage());
    EXPECT_EQ(f.sampler.GetStageSize(), 100u);
    EXPECT_EQ(f.DrainStage(), 100);
    for (std::uint64_t y = 0; y < 10; ++y)
        for (std::uint64_t x = 0; x < 10; ++x)
            ASSERT_LE(f.sampler.GetCount(x, y), 4);

    // Nothing was traced, so every pixel's target is the minimum: one position for each pixel
    // the random stage missed.
    std::vector<float> scales;
    for (int stage = 0; stage < 6; ++stage) {
        // Counted before the drain, because handing out positions raises the counts.
        int missed = 0;
        for (std::uint64_t y = 0; y < 10; ++y)
            for (std::uint64_t x = 0; x < 10; ++x)
                missed += f.sampler.GetCount(x, y) == 0 ? 1 : 0;
        const int handed = f.DrainStage();
        scales.push_back(f.sampler.GetScale());
        EXPECT_FALSE(f.sampler.IsRandomStage());
        EXPECT_EQ(handed, missed);
        EXPECT_EQ(f.sampler.GetTotalBudget(), static_cast<std::uint32_t>(missed));
    }
    EXPECT_EQ(scales, (std::vector<float>{32, 16, 8, 4, 2, 1}));
    Vector2 position;
    // Draining the sixth guided stage leaves it current, so one more call is made before the
    // sampler is expected to be finished.
    EXPECT_FALSE(f.sampler.NextPosition(position));
    EXPECT_TRUE(f.sampler.IsFinished());
    EXPECT_FALSE(f.sampler.NextPosition(position));

    // A restart begins the stages anew from the strictest scale.
    f.sampler.Restart();
    EXPECT_FALSE(f.sampler.IsFinished());
    // One step above the first guided scale: each stage halves it on entry, giving 32 first and 1
    // after six passes.
    EXPECT_EQ(f.sampler.GetScale(), 64.0f);
    EXPECT_EQ(f.sampler.GetPassesLeft(), 6);
}

TEST(GuidedSamplerTest, ResetTakesTheLimitsItIsGivenOverTheSettings)
{
    const ScopedSampleLimits limits(1.0f, 4.0f);
    SamplerFixture f(10, 10);
    // A minimum of 2 over 10 x 10 pixels makes a random stage of 200, where the settings gave 100.
    f.sampler.Reset({2.0f, 8.0f, 0.1f});
    EXPECT_EQ(f.sampler.GetMinimumSamples(), 2.0f);
    EXPECT_EQ(f.sampler.GetMaximumSamples(), 8.0f);
    EXPECT_EQ(f.sampler.GetStageSize(), 200u);
    EXPECT_EQ(f.DrainStage(), 200);
}

TEST(GuidedSamplerTest, ARandomStageBeyond32BitsIsCutToTheLargestWithTheWarning)
{
    // 182 x 182 pixels with the most samples a pixel can count: 2.17e9 positions.
    const ScopedSampleLimits limits(65535.0f, 65535.0f);
    // Must exist before the fixture, whose constructor already sizes the stage and so logs the
    // warning.
    const testing_support::LogCapture log;
    SamplerFixture f(182, 182);
    EXPECT_EQ(f.sampler.GetStageSize(), static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()));
    EXPECT_NE(log.Text().find("Warning: numeric overflow"), std::string::npos) << log.Text();
}

TEST(GuidedSamplerTest, FractionalMaximumCapsAtOne)
{
    // The maximum of 0.5 lies below the minimum of 1, yet each pixel may still take one position,
    // so the 100 positions fill the 100 pixels exactly.
    const ScopedSampleLimits limits(1.0f, 0.5f);
    SamplerFixture f(10, 10);
    EXPECT_EQ(f.DrainStage(), 100);
    for (std::uint64_t y = 0; y < 10; ++y)
        for (std::uint64_t x = 0; x < 10; ++x)
            ASSERT_EQ(f.sampler.GetCount(x, y), 1);
}

TEST(GuidedSamplerTest, EmptyStageMovesOn)
{
    const ScopedSampleLimits limits(1.0f, 1.0f);
    SamplerFixture f(4, 4);
    EXPECT_EQ(f.DrainStage(), 16); // every pixel reached its target
    Vector2 position;
    // A false return does not mean the sampler is finished: each call here enters one guided
    // stage, finds a budget of 0 and returns, with the scale going from 64 to 32 and then 16.
    EXPECT_FALSE(f.sampler.NextPosition(position));
    EXPECT_EQ(f.sampler.GetScale(), 32.0f);
    EXPECT_EQ(f.sampler.GetTotalBudget(), 0u);
    EXPECT_FALSE(f.sampler.NextPosition(position));
    EXPECT_EQ(f.sampler.GetScale(), 16.0f);
}

TEST(GuidedSamplerTest, StageBudgets)
{
    // With a second argument of 0 the result is capped at 1. Otherwise it is the plain difference,
    // which may go negative: 3.5 - 5 = -1.5.
    EXPECT_EQ(StageBudget(3.5f, 0), 1.0f);
    EXPECT_EQ(StageBudget(3.5f, 1), 2.5f);
    EXPECT_EQ(StageBudget(0.5f, 0), 0.5f);
    EXPECT_EQ(StageBudget(3.5f, 5), -1.5f);
}

TEST(GuidedSamplerTest, StampsWithinTheRadiusOfTheDensity)
{
    SamplerFixture f(200, 200);
    // Density 0: every cell within distance 65.
    f.sampler.StampFirstSample(f.pixels.At(100, 100), 100, 100);
    const VoronoiGrid& grid = f.sampler.GetMergedVoronoiGrid();
    // A centre cell refers to its pixel by address with distance 0, while the cells around it hold
    // the centre's index, x + y * width, and the squared distance.
    EXPECT_EQ(grid.At(100, 100), (VoronoiDistanceReference{reinterpret_cast<std::uint64_t>(&f.pixels.At(100, 100)), 0}));
    EXPECT_EQ(grid.At(165, 100), (VoronoiDistanceReference{100 + 100 * 200, 65 * 65}));
    // 45² + 46² = 4141 is within 65² = 4225, but 46² + 46² = 4232 in the next cell is not.
    EXPECT_EQ(grid.At(145, 146).distance, 45 * 45 + 46 * 46);
    EXPECT_EQ(grid.At(146, 146).distance, VoronoiDistanceReference::kUnknown);
    EXPECT_EQ(grid.At(166, 100).distance, VoronoiDistanceReference::kUnknown);

    // A later stamp wins a tie.
    f.sampler.StampFirstSample(f.pixels.At(104, 100), 104, 100);
    EXPECT_EQ(f.sampler.GetMergedVoronoiGrid().At(102, 100).reference, 104u + 100u * 200u);

    // Density 7 (63 samples in the 3 x 3 window) gives radius 1: nothing is stamped.
    for (std::uint64_t y = 9; y <= 11; ++y)
        for (std::uint64_t x = 9; x <= 11; ++x)
            f.pixels.At(x, y).samples.assign(7, StoredSample{});
    f.sampler.Update();
    EXPECT_FLOAT_EQ(f.sampler.GetDensity(10, 10), 7.0f);
    // Copied by value, so that the later merge cannot change what it is compared with.
    const VoronoiDistanceReference before = f.sampler.GetMergedVoronoiGrid().At(10, 10);
    f.sampler.StampFirstSample(f.pixels.At(10, 10), 10, 10);
    EXPECT_EQ(f.sampler.GetMergedVoronoiGrid().At(10, 10), before);
    for (std::uint64_t i = 0; i < f.pixels.GetCellCount(); ++i)
        f.pixels.Data()[i].samples.clear();
}

TEST(GuidedSamplerTest, DensityAtTheRegionCorner)
{
    SamplerFixture f(200, 200, Pixel::Region(64, 128, 74, 138));
    f.pixels.At(0, 0).samples.assign(1, StoredSample{});
    f.pixels.At(1, 0).samples.assign(2, StoredSample{});
    f.pixels.At(0, 1).samples.assign(3, StoredSample{});
    f.pixels.At(1, 1).samples.assign(4, StoredSample{});
    f.pixels.At(2, 2).samples.assign(50, StoredSample{});
    f.sampler.Update();
    // Pixels are addressed within the region but densities by image position, so (64, 128) is
    // pixel (0, 0). Only four cells of its window exist, holding 1 + 2 + 3 + 4 samples, yet the
    // sum is still divided by 9.
    EXPECT_FLOAT_EQ(f.sampler.GetDensity(64, 128), 10.0f / 9.0f);
    EXPECT_FLOAT_EQ(f.sampler.GetDensity(65, 129), 60.0f / 9.0f);
    for (std::uint64_t i = 0; i < f.pixels.GetCellCount(); ++i)
        f.pixels.Data()[i].samples.clear();
}

TEST(GuidedSamplerTest, WorkersStampApartAndMergeToTheNearest)
{
    SamplerFixture f(64, 8);
    const std::uint64_t columns[] = {4, 12, 20, 28, 36, 44, 52, 60};
    ParallelFor(0, 8, [&](std::uint64_t i) { f.sampler.StampFirstSample(f.pixels.At(columns[i], 4), columns[i], 4); });
    const VoronoiGrid& grid = f.sampler.GetMergedVoronoiGrid();
    for (std::uint64_t x = 0; x < 64; ++x) {
        // Centres lie 8 apart, so x = 20 gives 4 + 2 * 8 = 20. At x = 8 the centres 4 and 12 tie;
        // either will do, as only the distance is compared.
        const std::uint64_t nearest = x < 8 ? 4 : (x >= 60 ? 60 : 4 + ((x - 4 + 4) / 8) * 8);
        const auto dx = static_cast<std::int32_t>(x) - static_cast<std::int32_t>(nearest);
        ASSERT_EQ(grid.At(x, 4).distance, dx * dx) << x;
        if (dx == 0) {
            ASSERT_TRUE(grid.At(x, 4).IsCentre());
        }
    }
}

TEST(GuidedSamplerTest, VoronoiColours)
{
    SamplerFixture f(20, 10, Pixel::Region(10, 0, 20, 10));
    Grid<Colour> colours(20, 10);
    colours.At(15, 5) = Colour(0.5f);
    EXPECT_EQ(f.sampler.VoronoiColourLookup(15, 5, colours), Colour(0, 0, 0, 0)); // no centre known
    // The pixel is taken at its place in the region, the stamp at its place in the image: (5, 5)
    // plus the region's origin (10, 0) is (15, 5).
    f.sampler.StampFirstSample(f.pixels.At(5, 5), 15, 5);
    EXPECT_EQ(f.sampler.VoronoiColourLookup(15, 5, colours), Colour(0.5f));
    EXPECT_EQ(f.sampler.VoronoiColourLookup(18, 2, colours), Colour(0.5f));
    EXPECT_EQ(f.sampler.VoronoiColourLookup(5, 5, colours), Colour(0, 0, 0, 0)); // outside the region
    // Indices run along the rows of the region, 10 wide: 23 is column 3 of row 2, shifted by the
    // origin to (13, 2).
    EXPECT_EQ(f.sampler.IndexToPosition(23), Pixel::Position(13, 2));
    // The region's maximum is exclusive, so x = 20 is already outside.
    EXPECT_FALSE(f.sampler.ToRegionPosition(20, 0));
}

} // namespace
