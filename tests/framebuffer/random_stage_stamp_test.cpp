#include "SamplingSettings.h"

#include "foundation/ParallelFor.h"
#include "foundation/TileOrder.h"
#include "framebuffer/GuidedSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace Orvex;
using test::ScopedSampleLimits;

struct Sampler {
    Sampler(std::uint32_t width, std::uint32_t height) : sampler(pixels, std::nullopt, test::SettingsLimits())
    {
        sampler.SetSize(width, height, std::nullopt);
        pixels.Resize(width, height);
        sampler.Reset(test::SettingsLimits());
    }
    ~Sampler()
    {
        for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i)
            pixels.Data()[i].samples.clear();
    }

    // The pixel a position falls in, as the tracer files it.
    Pixel::Position PixelOf(const Vector2& p) const
    {
        const std::uint64_t w = sampler.GetImageWidth(), h = sampler.GetImageHeight();
        return {std::min<std::uint64_t>(static_cast<std::uint64_t>(p.x * static_cast<float>(w)), w - 1),
                h - 1 - std::min<std::uint64_t>(static_cast<std::uint64_t>(p.y * static_cast<float>(h)), h - 1)};
    }

    // A pass: up to count positions are handed out first, then each newly occupied pixel is
    // stamped. False once the stage has nothing left.
    bool Pass(int count, std::vector<Pixel::Position>& centres)
    {
        std::vector<Pixel::Position> batch;
        Vector2 position;
        while (static_cast<int>(batch.size()) < count && sampler.NextPosition(position))
            batch.push_back(PixelOf(position));
        for (const Pixel::Position& p : batch) {
            PixelSample& pixel = pixels.At(p);
            pixel.samples.emplace_back();
            if (pixel.samples.size() == 1) {
                sampler.StampFirstSample(pixel, p.x, p.y);
                centres.push_back(p);
            }
        }
        return !batch.empty();
    }

    Grid<PixelSample> pixels;
    GuidedSampler sampler;
};

// The squared distance to the nearest centre, unknown beyond the widest stamp.
std::int32_t NearestSquared(const std::vector<Pixel::Position>& centres, std::int64_t x, std::int64_t y)
{
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const Pixel::Position& c : centres) {
        const std::int64_t dx = static_cast<std::int64_t>(c.x) - x, dy = static_cast<std::int64_t>(c.y) - y;
        best = std::min(best, dx * dx + dy * dy);
    }
    return best <= 65 * 65 ? static_cast<std::int32_t>(best) : VoronoiDistanceReference::kUnknown;
}

TEST(RandomStageStampTest, EveryCellKeepsItsNearestCentreWhileTheStageFills)
{
    const ScopedSampleLimits limits(1.0f, 4.0f);
    Sampler s(48, 32);
    std::vector<Pixel::Position> centres;
    // Growing passes, so the stamps shrink from the widest disc to radius 5.
    for (const int count : {8, 32, 128, 512, 4096}) {
        ASSERT_TRUE(s.Pass(count, centres));
        const VoronoiGrid& grid = s.sampler.GetMergedVoronoiGrid();
        for (std::int64_t y = 0; y < 32; ++y)
            for (std::int64_t x = 0; x < 48; ++x)
                ASSERT_EQ(grid.At(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)).distance,
                          NearestSquared(centres, x, y))
                    << "cell " << x << ", " << y << " after " << centres.size() << " centres";
    }
}

TEST(RandomStageStampTest, EachFillLeavesEveryCellItsCentresColours)
{
    // Wide enough for the widest stamps to reach across several bands of rows; each pass
    // colours its new centres and recolours some old ones, as an update writes them.
    const ScopedSampleLimits limits(1.0f, 4.0f);
    constexpr std::uint32_t kWidth = 200, kHeight = 120;
    Sampler s(kWidth, kHeight);
    Grid<Colour> display(kWidth, kHeight), floats(kWidth, kHeight);
    display.Fill(Colour(0.0f, 0.0f, 0.0f, 0.0f));
    floats.Fill(Colour(0.0f, 0.0f, 0.0f, 0.0f));
    std::vector<Pixel::Position> centres;
    int written = 0;
    const auto write = [&](const Pixel::Position& p) {
        ++written;
        display.At(p) = Colour(static_cast<float>(written) / 8192.0f, 0.5f, 0.25f, 1.0f);
        floats.At(p) = Colour(static_cast<float>(written), 2.0f, 0.5f, 1.0f);
        s.sampler.SetComputed(p.x, p.y);
    };
    int pass = 0;
    for (const int count : {4, 16, 64, 256, 1024, 4096, 16384}) {
        ++pass;
        const std::size_t before = centres.size();
        ASSERT_TRUE(s.Pass(count, centres));
        for (std::size_t i = before; i < centres.size(); ++i)
            write(centres[i]);
        for (std::size_t i = static_cast<std::size_t>(pass) % 5; i < before; i += 5)
            write(centres[i]);
        const VoronoiGrid& grid = s.sampler.GetMergedVoronoiGrid();
        ASSERT_TRUE(s.sampler.BeginVoronoiFill());
        for (std::uint64_t row = 0; row < kHeight; ++row)
            s.sampler.FillVoronoiRow(row, display, floats);
        for (std::uint64_t y = 0; y < kHeight; ++y)
            for (std::uint64_t x = 0; x < kWidth; ++x) {
                const VoronoiDistanceReference& cell = grid.At(x, y);
                if (cell.IsCentre() || cell.distance == VoronoiDistanceReference::kUnknown)
                    continue;
                const Pixel::Position centre{cell.reference % kWidth, cell.reference / kWidth};
                ASSERT_EQ(display.At(x, y), display.At(centre)) << "cell " << x << ", " << y << " in pass " << pass;
                ASSERT_EQ(floats.At(x, y), floats.At(centre)) << "cell " << x << ", " << y << " in pass " << pass;
            }
    }
}

// What one worker stamping the centres in the tile order of their pixels leaves in a cell: the
// nearest centre within the stamps' reach, of tied ones the last in that order.
VoronoiDistanceReference OneWorkerCell(const Grid<PixelSample>& pixels, std::vector<Pixel::Position> centres,
                                       std::int64_t reach, std::int64_t x, std::int64_t y)
{
    const TileOrderKeys order(static_cast<std::uint32_t>(pixels.GetWidth()),
                              static_cast<std::uint32_t>(pixels.GetHeight()));
    std::stable_sort(centres.begin(), centres.end(), [&](const Pixel::Position& a, const Pixel::Position& b) {
        return order.PixelKey(static_cast<std::uint32_t>(a.x), static_cast<std::uint32_t>(a.y)) <
               order.PixelKey(static_cast<std::uint32_t>(b.x), static_cast<std::uint32_t>(b.y));
    });
    VoronoiDistanceReference cell;
    for (const Pixel::Position& c : centres) {
        const std::int64_t dx = static_cast<std::int64_t>(c.x) - x, dy = static_cast<std::int64_t>(c.y) - y;
        const std::int64_t squared = dx * dx + dy * dy;
        if (squared == 0)
            return {reinterpret_cast<std::uint64_t>(&pixels.At(c)), 0};
        if (squared <= reach * reach && squared <= cell.distance)
            cell = {c.x + c.y * pixels.GetWidth(), static_cast<std::int32_t>(squared)};
    }
    return cell;
}

TEST(RandomStageStampTest, StampsNotedOnManyWorkersLeaveTheGridOfOneWorker)
{
    // The first positions of a large image: every stamp reaches 65 pixels, and centres on a
    // coarse lattice tie at many cells.
    const ScopedSampleLimits limits(1.0f, 4.0f);
    Sampler s(160, 96);
    Vector2 position;
    ASSERT_TRUE(s.sampler.NextPosition(position));
    std::mt19937 random(7);
    std::vector<Pixel::Position> centres;
    for (int i = 0; i < 60; ++i)
        centres.push_back({static_cast<std::uint64_t>(random() % 20) * 8, static_cast<std::uint64_t>(random() % 12) * 8});
    std::sort(centres.begin(), centres.end(), [](const Pixel::Position& a, const Pixel::Position& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
    std::shuffle(centres.begin(), centres.end(), random);
    // Two batches, so that the second also ties with what the first left.
    const std::size_t half = centres.size() / 2;
    for (const auto& [first, last] : {std::pair<std::size_t, std::size_t>{0, half}, {half, centres.size()}}) {
        ParallelForDynamic(last - first, [&](std::uint64_t i) {
            const Pixel::Position& c = centres[first + i];
            s.sampler.StampFirstSample(s.pixels.At(c), c.x, c.y);
        });
        const VoronoiGrid& grid = s.sampler.GetMergedVoronoiGrid();
        const std::vector<Pixel::Position> stamped(centres.begin(), centres.begin() + static_cast<std::ptrdiff_t>(last));
        std::vector<Pixel::Position> earlier(centres.begin(), centres.begin() + static_cast<std::ptrdiff_t>(first));
        std::vector<Pixel::Position> batch(centres.begin() + static_cast<std::ptrdiff_t>(first),
                                           centres.begin() + static_cast<std::ptrdiff_t>(last));
        for (std::int64_t y = 0; y < 96; ++y) {
            for (std::int64_t x = 0; x < 160; ++x) {
                // The earlier batch's cell, then this batch's stamps over it, later winning ties.
                VoronoiDistanceReference expected = OneWorkerCell(s.pixels, earlier, 65, x, y);
                const VoronoiDistanceReference now = OneWorkerCell(s.pixels, batch, 65, x, y);
                if (!expected.IsCentre() && (now.IsCentre() || now.distance <= expected.distance))
                    expected = now;
                ASSERT_EQ(grid.At(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)), expected)
                    << "cell " << x << ", " << y << " after " << stamped.size() << " centres";
            }
        }
    }
}

// A stamp as written out cell by cell: every cell of the disc takes the centre when it is at
// least as far from its own.
void PlainStamp(Grid<VoronoiDistanceReference>& grid, const PixelSample& pixel, const Pixel::Position& centre,
                std::int64_t radius)
{
    for (std::uint64_t y = 0; y < grid.GetHeight(); ++y)
        for (std::uint64_t x = 0; x < grid.GetWidth(); ++x) {
            const std::int64_t dx = static_cast<std::int64_t>(x) - static_cast<std::int64_t>(centre.x);
            const std::int64_t dy = static_cast<std::int64_t>(y) - static_cast<std::int64_t>(centre.y);
            const auto squared = static_cast<std::int32_t>(dx * dx + dy * dy);
            VoronoiDistanceReference& cell = grid.At(x, y);
            if (squared == 0)
                cell = {reinterpret_cast<std::uint64_t>(&pixel), 0};
            else if (squared <= radius * radius && cell.distance >= squared)
                cell = {centre.x + centre.y * grid.GetWidth(), squared};
        }
}

TEST(RandomStageStampTest, BatchesOfMixedReachLeaveTheCellsOfPlainStamps)
{
    // Partial bands and tile columns at the far edges; the reach set by the positions handed
    // out before each stamp, 5 / sqrt(positions per pixel), so one batch mixes several.
    const ScopedSampleLimits limits(4.0f, 8.0f);
    constexpr std::uint32_t kWidth = 150, kHeight = 70;
    constexpr std::uint64_t kPixels = kWidth * kHeight;
    Sampler s(kWidth, kHeight);
    struct Stamps {
        std::int64_t radius;
        std::vector<Pixel::Position> centres;
        bool endsBatch;
    };
    // Corners, band and tile borders, lattices whose cells tie, and stamps over earlier ones.
    const std::vector<Stamps> steps = {
        {65, {{75, 35}, {0, 0}}, false},
        {40, {{149, 69}, {0, 69}, {80, 16}, {80, 15}}, true},
        {23, {{30, 30}, {40, 30}, {35, 25}, {35, 35}, {143, 47}, {144, 48}}, false},
        {12, {{60, 10}, {70, 10}, {65, 20}, {149, 0}}, true},
        {7, {{100, 31}, {100, 32}, {110, 31}, {105, 36}, {2, 40}}, false},
        {3, {{104, 31}, {106, 33}, {50, 64}, {50, 68}}, false},
        {2, {{101, 31}, {20, 20}, {22, 20}, {21, 22}}, true},
    };
    Grid<VoronoiDistanceReference> expected(kWidth, kHeight);
    std::vector<std::pair<Pixel::Position, std::int64_t>> batch;
    std::uint64_t handed = 0;
    Vector2 position;
    for (const Stamps& step : steps) {
        // Hand out positions until the spread gives the step's reach.
        const double r = static_cast<double>(step.radius) + 0.5;
        const auto wanted = std::min(static_cast<std::uint64_t>(25.0 * kPixels / (r * r)), 4 * kPixels);
        for (; handed < wanted; ++handed)
            ASSERT_TRUE(s.sampler.NextPosition(position));
        for (const Pixel::Position& c : step.centres) {
            s.sampler.StampFirstSample(s.pixels.At(c), c.x, c.y);
            batch.emplace_back(c, step.radius);
        }
        if (!step.endsBatch)
            continue;
        const TileOrderKeys order(kWidth, kHeight);
        std::stable_sort(batch.begin(), batch.end(), [&](const auto& a, const auto& b) {
            return order.PixelKey(static_cast<std::uint32_t>(a.first.x), static_cast<std::uint32_t>(a.first.y)) <
                   order.PixelKey(static_cast<std::uint32_t>(b.first.x), static_cast<std::uint32_t>(b.first.y));
        });
        for (const auto& [centre, radius] : batch)
            PlainStamp(expected, s.pixels.At(centre), centre, radius);
        batch.clear();
        const VoronoiGrid& grid = s.sampler.GetMergedVoronoiGrid();
        for (std::uint64_t y = 0; y < kHeight; ++y)
            for (std::uint64_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(grid.At(x, y), expected.At(x, y)) << "cell " << x << ", " << y << " at reach " << step.radius;
    }
}

TEST(RandomStageStampTest, ReachFollowsTheSpreadHandedOut)
{
    struct Case {
        float minimum;
        float maximum;
        std::uint32_t side;  // of the square image
        std::int32_t radius; // 5 / sqrt(positions per pixel), at least 2
    };
    for (const Case& c : {Case{1.0f, 4.0f, 64, 5}, Case{0.25f, 4.0f, 64, 10}, Case{16.0f, 32.0f, 16, 2}}) {
        SCOPED_TRACE(c.minimum);
        const ScopedSampleLimits limits(c.minimum, c.maximum);
        Sampler s(c.side, c.side);
        Vector2 position;
        while (s.sampler.NextPosition(position)) {
        }
        // The stage is spent but still current: the stamp's reach is that of its spread.
        const std::uint64_t middle = c.side / 2;
        s.sampler.StampFirstSample(s.pixels.At(middle, middle), middle, middle);
        const VoronoiGrid& grid = s.sampler.GetMergedVoronoiGrid();
        EXPECT_TRUE(grid.At(middle, middle).IsCentre());
        const std::uint64_t reach = static_cast<std::uint64_t>(c.radius);
        EXPECT_EQ(grid.At(middle + reach, middle).distance, c.radius * c.radius);
        EXPECT_EQ(grid.At(middle + reach + 1, middle).distance, VoronoiDistanceReference::kUnknown);
        EXPECT_EQ(grid.At(middle, middle - reach).distance, c.radius * c.radius);
        EXPECT_EQ(grid.At(middle, middle - reach - 1).distance, VoronoiDistanceReference::kUnknown);
    }
}

} // namespace
