#include "geometry/ExhaustiveSweepSplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Orvex;

namespace {

const BoundingBox kTwoCubesNode{{0, 0, 0}, {3, 1, 1}}; // surface area 14

TEST(SahCost, EmptySideEarnsItsBonus)
{
    EXPECT_FLOAT_EQ(ExhaustiveSweepSplitter::SahCost(6.0f / 14.0f, 10.0f / 14.0f, 1, 1), 23.857143f);
    EXPECT_FLOAT_EQ(ExhaustiveSweepSplitter::SahCost(0.5f, 0.5f, 0, 4), 0.8f * 41.0f);
    EXPECT_FLOAT_EQ(ExhaustiveSweepSplitter::SahCost(0.5f, 0.5f, 4, 0), 0.8f * 41.0f);
}

TEST(SplitCost, CandidatesOfTheTwoCubes)
{
    const struct {
        const char* name;
        float position;
        std::size_t lower, planar, upper;
        float cost;
        int side;
    } cases[] = {
        {"between, after the first cube", 1.0f, 1, 0, 1, 23.857143f, 0},
        {"between, before the second cube", 2.0f, 1, 0, 1, 23.857143f, 0},
        {"lower boundary, thin and empty", 0.0f, 0, 0, 2, ExhaustiveSweepSplitter::kRejected, 0},
        {"upper boundary, thin and empty", 3.0f, 2, 0, 0, ExhaustiveSweepSplitter::kRejected, 0},
        {"thin empty slab inside", 0.2f, 0, 0, 2, ExhaustiveSweepSplitter::kRejected, 0},
    };
    for (const auto& c : cases) {
        const SplitCostResult result =
            ExhaustiveSweepSplitter::SplitCost(c.position, 0, c.lower, c.planar, c.upper, kTwoCubesNode);
        EXPECT_FLOAT_EQ(result.cost, c.cost) << c.name;
        EXPECT_EQ(result.side, c.side) << c.name;
    }
}

TEST(SplitCost, PlanarObjectsGoToTheCheaperSide)
{
    const BoundingBox node{{0, 0, 0}, {10, 1, 1}};
    // Near the lower end the lower side is small, so planar boxes are cheaper there.
    const SplitCostResult low = ExhaustiveSweepSplitter::SplitCost(2.0f, 0, 1, 1, 1, node);
    EXPECT_EQ(low.side, 0);
    EXPECT_FLOAT_EQ(low.cost, ExhaustiveSweepSplitter::SahCost(10.0f / 42.0f, 34.0f / 42.0f, 2, 1));
    const SplitCostResult high = ExhaustiveSweepSplitter::SplitCost(8.0f, 0, 1, 1, 1, node);
    EXPECT_EQ(high.side, 1);
    // A tie puts them above.
    EXPECT_EQ(ExhaustiveSweepSplitter::SplitCost(5.0f, 0, 1, 1, 1, node).side, 1);
    // Planar boxes alone at the boundary are not rejected once counted on the thin side.
    const SplitCostResult boundary = ExhaustiveSweepSplitter::SplitCost(0.0f, 0, 0, 1, 1, node);
    EXPECT_EQ(boundary.side, 0);
    EXPECT_LT(boundary.cost, ExhaustiveSweepSplitter::kRejected);
}

TEST(FindSplit, TwoCubesSplitAfterTheFirst)
{
    const std::vector<BoundingBox> boxes = {{{0, 0, 0}, {1, 1, 1}}, {{2, 0, 0}, {3, 1, 1}}};
    const SplitChoice choice = ExhaustiveSweepSplitter().FindSplit(boxes, kTwoCubesNode);
    EXPECT_EQ(choice.axis, 0);
    EXPECT_EQ(choice.position, 1.0f);
    EXPECT_EQ(choice.planarLeft, 1);
}

TEST(FindSplit, NothingBeatsALeaf)
{
    const BoundingBox cube{{0, 0, 0}, {1, 1, 1}};
    const std::vector<BoundingBox> identical(4, cube);
    const SplitChoice choice = ExhaustiveSweepSplitter().FindSplit(identical, cube);
    EXPECT_EQ(choice.axis, SplitChoice::kLeaf);
    EXPECT_EQ(choice.position, 0.0f);
    EXPECT_EQ(choice.planarLeft, 1);
}

TEST(FindSplit, FlatNodeNeverSplitsAtItsBoundary)
{
    // A sheet at x = 0 beside a box over [0, 3]: splitting the sheet off at the
    // boundary plane pays unless the node itself is flat.
    const std::vector<BoundingBox> solid = {{{0, 0, 0}, {0, 1, 1}}, {{0, 0, 0}, {3, 1, 1}}};
    const SplitChoice split = ExhaustiveSweepSplitter().FindSplit(solid, {{0, 0, 0}, {3, 1, 1}});
    EXPECT_EQ(split.axis, 0);
    EXPECT_EQ(split.position, 0.0f);
    EXPECT_EQ(split.planarLeft, 1);

    const std::vector<BoundingBox> flat = {{{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {3, 1, 0}}};
    EXPECT_EQ(ExhaustiveSweepSplitter().FindSplit(flat, {{0, 0, 0}, {3, 1, 0}}).axis, SplitChoice::kLeaf);
}

TEST(FindSplit, PlanarBoxesInsideAreSeparated)
{
    // Three sheets in the plane x = 5 between two cubes: the plane itself is
    // cheapest, with the sheets above (both sides cost the same).
    const std::vector<BoundingBox> boxes = {{{0, 0, 0}, {1, 1, 1}},
                                            {{5, 0, 0}, {5, 1, 1}},
                                            {{5, 0, 0}, {5, 1, 1}},
                                            {{5, 0, 0}, {5, 1, 1}},
                                            {{9, 0, 0}, {10, 1, 1}}};
    const SplitChoice choice = ExhaustiveSweepSplitter().FindSplit(boxes, {{0, 0, 0}, {10, 1, 1}});
    EXPECT_EQ(choice.axis, 0);
    EXPECT_EQ(choice.position, 5.0f);
    EXPECT_EQ(choice.planarLeft, 0);
}

TEST(SplitEvent, OrderIsPositionThenEndPlanarStart)
{
    std::vector<SplitEvent> events = {{1, SplitEvent::kStart}, {1, SplitEvent::kEnd}, {0, SplitEvent::kStart},
                                      {1, SplitEvent::kPlanar}};
    std::sort(events.begin(), events.end());
    const std::int32_t kinds[] = {SplitEvent::kStart, SplitEvent::kEnd, SplitEvent::kPlanar, SplitEvent::kStart};
    const float positions[] = {0, 1, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(events[k].kind, kinds[k]) << k;
        EXPECT_EQ(events[k].position, positions[k]) << k;
    }
}

} // namespace
