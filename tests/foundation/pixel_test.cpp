/*
 * Checks the pixel types: regions with unsigned bounds, a row-by-row position iterator, the
 * cutting of a region into tiles, and printing. Regions are half-open, with the minimum inside and
 * the maximum outside, and the constructors swap reversed bounds so that later operations can rely
 * on their order.
 */
#include "foundation/Pixel.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace {

using namespace Orvex::Pixel;

TEST(Region, ConstructorsNormaliseBothAxes)
{
    EXPECT_EQ(Region(10, 10, 0, 0), Region(0, 0, 10, 10));
    const Region fromCorners(Position{8, 2}, Position{3, 9});
    EXPECT_EQ(fromCorners.minX, 3u);
    EXPECT_EQ(fromCorners.maxX, 8u);
    EXPECT_EQ(fromCorners.minY, 2u);
    EXPECT_EQ(fromCorners.maxY, 9u);

    Region reversed;
    // Writing the fields directly leaves the region reversed, as the constructors would not.
    // Copying it then puts the bounds in order.
    reversed.minX = 7;
    reversed.maxX = 1;
    const Region copy(reversed);
    EXPECT_EQ(copy, Region(1, 0, 7, 0));
}

TEST(Region, NormaliseReportsWhetherItChangedAnything)
{
    Region r;
    // The other bounds are 0, so both axes are reversed and get swapped.
    r.minX = 10;
    r.minY = 10;
    EXPECT_TRUE(r.Normalise());
    EXPECT_EQ(r, Region(0, 0, 10, 10));
    Region zero;
    EXPECT_FALSE(zero.Normalise());
    EXPECT_EQ(zero, Region(0, 0, 0, 0));
}

TEST(Region, IsHalfOpen)
{
    const Region r(2, 3, 5, 7);
    EXPECT_TRUE(r.HasArea());
    EXPECT_TRUE(r.Contains({2, 3}));
    EXPECT_TRUE(r.Contains({4, 6}));
    EXPECT_FALSE(r.Contains({5, 3}));
    EXPECT_FALSE(r.Contains({2, 7}));
    EXPECT_FALSE(r.Contains({1, 3}));

    // The width is 5 - 5 = 0, so no position lies inside, even with y between 5 and 9.
    const Region line(Position{5, 5}, Position{5, 9});
    EXPECT_FALSE(line.HasArea());
    EXPECT_FALSE(line.Contains({5, 6}));
}

TEST(Region, ExpandStopsAtZero)
{
    Region r(1, 2, 10, 10);
    // The coordinates are unsigned, so 1 - 3 would wrap to a huge value; the minimum stops at 0
    // instead. The maximum simply grows, 10 + 3 = 13.
    r.Expand(3);
    EXPECT_EQ(r, Region(0, 0, 13, 13));
    Region inner(5, 6, 7, 8);
    inner.Expand(2);
    EXPECT_EQ(inner, Region(3, 4, 9, 10));
}

TEST(Region, Intersect)
{
    struct Case {
        Region a, b, expected;
    };
    // Each result takes the larger minimum and the smaller maximum, and reversed bounds are
    // swapped. In the last case x gives 20 and 10, swapped to 10 and 20. As 20 exceeds b's maximum
    // of 10, the maxima become 10 and 10, which also lifts y from 5 to 10.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        // Apart on x: the result spans the gap.
        {{0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 20, 10}},
        // Touching: empty on that axis.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
        // The gap would reach past b, so both maxima become b's.
        {{20, 0, 30, 5}, {0, 0, 10, 10}, {10, 0, 10, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Region::Intersect(c.a, c.b), c.expected);
}

TEST(Region, ClipToOptionalConsumesTheOptional)
{
    struct Case {
        std::optional<Region> optional;
        Region expected;
    };
    const Case cases[] = {
        {Region(100, 100, 200, 150), Region(100, 100, 200, 150)},
        {Region(700, 400, 800, 500), Region(700, 400, 720, 405)},
        // Clipping leaves no area, so the whole image is used.
        {Region(800, 0, 900, 10), Region(0, 0, 720, 405)},
        {std::nullopt, Region(0, 0, 720, 405)},
    };
    // Works on a copy, since the call empties the optional it is given and the table is const.
    for (auto c : cases) {
        EXPECT_EQ(Region::ClipToOptional(720, 405, c.optional), c.expected);
        EXPECT_FALSE(c.optional.has_value());
    }
}

TEST(PositionIterator, WalksRowMajor)
{
    const std::uint64_t width = 3;
    // The iterator keeps a pointer to the width, which therefore has to outlive it. From x = 2 in
    // a row of 3 the next step wraps to the start of row 1.
    PositionIterator it{2, 0, &width};
    const Position before = it++;
    EXPECT_EQ(before, (Position{2, 0}));
    EXPECT_EQ(*it, (Position{0, 1}));
    EXPECT_EQ(*++it, (Position{1, 1}));
}

TEST(TileRegion, CutsTheLastTilesBackToTheRegion)
{
    // Tiles are counted from the region's minimum, not from 0. Tile (1, 1) starts at 10 + 32 = 42
    // and 20 + 16 = 36; its lower end 36 + 16 = 52 is cut to 50.
    const Tiling tiling{32, 16, Region(10, 20, 80, 50)};
    EXPECT_EQ(TileRegion(0, 0, tiling), Region(10, 20, 42, 36));
    EXPECT_EQ(TileRegion(1, 1, tiling), Region(42, 36, 74, 50));
    EXPECT_EQ(TileRegion(2, 0, tiling), Region(74, 20, 80, 36));
}

TEST(Pixel, PrintsPositionsAndRegions)
{
    std::ostringstream out;
    out << Position{3, 4} << Region(1, 2, 5, 6);
    EXPECT_EQ(out.str(), "Pixel::Position x:3 y:4\n"
                         "Pixel::Region\n"
                         "MinPos Pixel::Position x:1 y:2\n"
                         "MaxPosPixel::Position x:5 y:6\n");
}

} // namespace
