/*
 * Checks how the split plane of a kd-tree node is chosen by exhaustive sweep, from the cost
 * formula up to whole nodes, and the sorted boundary lists the sweep reads. Small hand-priced
 * nodes fix the rules for empty sides, planar boxes, flat nodes and ties. Larger random nodes are
 * compared with PlainSweep, a simple reference that prices each distinct position with SplitCost.
 * The last tests sort boundaries on their own and hand them down from a parent to its two
 * children.
 */
#include "geometry/ExhaustiveSweepSplitter.h"

#include "geometry/BoxOperations.h"
#include "geometry/SplitBoundaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Orvex;

namespace {

const BoundingBox kTwoCubesNode{{0, 0, 0}, {3, 1, 1}}; // surface area 14

// The splitter's choice for a node of these boxes, their boundaries sorted as at a root.
SplitChoice Sweep(const std::vector<BoundingBox>& boxes, const BoundingBox& node)
{
    NodeBoundaries boundaries;
    BoundaryRoutes room;
    SortNodeBoundaries(boxes, boundaries, room);
    return ExhaustiveSweepSplitter().FindSplit(boxes, boundaries, node);
}

TEST(SahCost, EmptySideEarnsItsBonus)
{
    // The cost is 1 plus 20 per box, weighted by each side's share of the surface: 1 + 20 x (6/14
    // + 10/14) = 23.857. With one side empty, 1 + 20 x 0.5 x 4 = 41 is multiplied by 0.8.
    EXPECT_FLOAT_EQ(ExhaustiveSweepSplitter::SahCost(6.0f / 14.0f, 10.0f / 14.0f, 1, 1), 23.857143f);
    EXPECT_FLOAT_EQ(ExhaustiveSweepSplitter::SahCost(0.5f, 0.5f, 0, 4), 0.8f * 41.0f);
    EXPECT_FLOAT_EQ(ExhaustiveSweepSplitter::SahCost(0.5f, 0.5f, 4, 0), 0.8f * 41.0f);
}

TEST(SplitCost, CandidatesOfTheTwoCubes)
{
    // At x = 1 the two parts have areas 6 and 10 of 14, at x = 2 the same two swapped, hence equal
    // costs. An empty side must have some thickness to be worth a plane: 0.2 of 3 is still
    // rejected. Without planar boxes the side comes back as 0.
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
    // At x = 2 the areas are 10 and 34 of 42. The planar box below gives 2 x 10 + 34 = 54, above
    // 10 + 2 x 34 = 78, so below wins.
    EXPECT_EQ(low.side, 0);
    EXPECT_FLOAT_EQ(low.cost, ExhaustiveSweepSplitter::SahCost(10.0f / 42.0f, 34.0f / 42.0f, 2, 1));
    const SplitCostResult high = ExhaustiveSweepSplitter::SplitCost(8.0f, 0, 1, 1, 1, node);
    EXPECT_EQ(high.side, 1);
    // A tie puts them above.
    EXPECT_EQ(ExhaustiveSweepSplitter::SplitCost(5.0f, 0, 1, 1, 1, node).side, 1);
    // Planar boxes alone at the boundary are not rejected once counted on the thin side.
    const SplitCostResult boundary = ExhaustiveSweepSplitter::SplitCost(0.0f, 0, 0, 1, 1, node);
    // Placed above, the planar box would leave an empty side of no thickness, which is rejected.
    // Placed below, it gives 1 + 20 x (2 + 42) / 42 = 21.95.
    EXPECT_EQ(boundary.side, 0);
    EXPECT_LT(boundary.cost, ExhaustiveSweepSplitter::kRejected);
}

TEST(FindSplit, TwoCubesSplitAfterTheFirst)
{
    const std::vector<BoundingBox> boxes = {{{0, 0, 0}, {1, 1, 1}}, {{2, 0, 0}, {3, 1, 1}}};
    const SplitChoice choice = Sweep(boxes, kTwoCubesNode);
    // x = 1 and x = 2 both cost 23.857, less than the leaf's 40; the earlier position is kept.
    EXPECT_EQ(choice.axis, 0);
    EXPECT_EQ(choice.position, 1.0f);
    EXPECT_EQ(choice.planarLeft, 1);
}

TEST(FindSplit, NothingBeatsALeaf)
{
    const BoundingBox cube{{0, 0, 0}, {1, 1, 1}};
    const std::vector<BoundingBox> identical(4, cube);
    // The boundaries all lie on the node's own faces and would leave an empty side of no
    // thickness, so no candidate is accepted and the choice keeps its default values.
    const SplitChoice choice = Sweep(identical, cube);
    EXPECT_EQ(choice.axis, SplitChoice::kLeaf);
    EXPECT_EQ(choice.position, 0.0f);
    EXPECT_EQ(choice.planarLeft, 1);
}

TEST(FindSplit, FlatNodeNeverSplitsAtItsBoundary)
{
    // A sheet at x = 0 beside a box over [0, 3]: splitting the sheet off at the
    // boundary plane pays unless the node itself is flat.
    const std::vector<BoundingBox> solid = {{{0, 0, 0}, {0, 1, 1}}, {{0, 0, 0}, {3, 1, 1}}};
    const SplitChoice split = Sweep(solid, {{0, 0, 0}, {3, 1, 1}});
    EXPECT_EQ(split.axis, 0);
    EXPECT_EQ(split.position, 0.0f);
    EXPECT_EQ(split.planarLeft, 1);

    // By the cost formula this split would come to 1 + 20 x (0 + 6) / 6 = 21, less than the leaf's
    // 40, so it is the rule for flat nodes that prevents it.
    const std::vector<BoundingBox> flat = {{{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {3, 1, 0}}};
    EXPECT_EQ(Sweep(flat, {{0, 0, 0}, {3, 1, 0}}).axis, SplitChoice::kLeaf);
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
    // Both halves have area 22 of 42, so the cost is 1 + 20 x 22 x 5 / 42 = 53.4 wherever the
    // sheets go, against 100 for a leaf.
    const SplitChoice choice = Sweep(boxes, {{0, 0, 0}, {10, 1, 1}});
    EXPECT_EQ(choice.axis, 0);
    EXPECT_EQ(choice.position, 5.0f);
    EXPECT_EQ(choice.planarLeft, 0);
}

TEST(SplitEvent, OrderIsPositionThenEndPlanarStart)
{
    std::vector<SplitEvent> events = {{1, SplitEvent::kStart}, {1, SplitEvent::kEnd}, {0, SplitEvent::kStart},
                                      {1, SplitEvent::kPlanar}};
    // With ends first, a sweep can take boxes that end at a position off the upper side before
    // those that start there join the lower.
    std::sort(events.begin(), events.end());
    const std::int32_t kinds[] = {SplitEvent::kStart, SplitEvent::kEnd, SplitEvent::kPlanar, SplitEvent::kStart};
    const float positions[] = {0, 1, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(events[k].kind, kinds[k]) << k;
        EXPECT_EQ(events[k].position, positions[k]) << k;
    }
}

// Boxes on a coarse grid around 0, so that many share positions, with some lying in a plane
// and some starting at -0.
std::vector<BoundingBox> GridBoxes(std::mt19937& random, std::size_t count)
{
    std::uniform_int_distribution<int> place(-64, 64);
    std::uniform_int_distribution<int> size(0, 24);
    std::vector<BoundingBox> boxes;
    for (std::size_t k = 0; k < count; ++k) {
        BoundingBox box;
        for (int axis = 0; axis < 3; ++axis) {
            const int start = place(random);
            // Eighths are exact in float, so boxes meet at equal positions without rounding. A min
            // of -0 and a max of +0 still compare equal, so such a box counts as planar.
            box.min[axis] = start == 0 && k % 2 == 0 ? -0.0f : static_cast<float>(start) / 8.0f;
            const bool planar = k % 7 == static_cast<std::size_t>(axis);
            box.max[axis] = static_cast<float>(start + (planar ? 0 : size(random))) / 8.0f;
        }
        boxes.push_back(box);
    }
    return boxes;
}

// Every axis swept in turn over its events sorted by comparison, each distinct position
// priced with SplitCost.
SplitChoice PlainSweep(const std::vector<BoundingBox>& boxes, const BoundingBox& node)
{
    SplitChoice choice;
    // The price of a leaf, 20 per box. A split has to be strictly cheaper, and ties keep the first
    // one found, so the lowest axis and then the lowest position win.
    float best = 20.0f * static_cast<float>(boxes.size());
    for (int axis = 0; axis < 3; ++axis) {
        if (node.max[axis] - node.min[axis] == 0.0f)
            continue;
        std::vector<SplitEvent> events;
        for (const BoundingBox& box : boxes) {
            if (box.min[axis] == box.max[axis]) {
                events.push_back({box.min[axis], SplitEvent::kPlanar});
            } else {
                events.push_back({box.min[axis], SplitEvent::kStart});
                events.push_back({box.max[axis], SplitEvent::kEnd});
            }
        }
        std::sort(events.begin(), events.end());
        std::size_t lower = 0;
        std::size_t upper = boxes.size();
        for (std::size_t i = 0; i < events.size();) {
            const float position = events[i].position;
            std::size_t counts[3] = {0, 0, 0};
            for (; i < events.size() && events[i].position == position; ++i)
                ++counts[events[i].kind];
            // Boxes that end or lie here leave the upper count before pricing, and those that
            // start or lie here join the lower one after it. For the two cubes at x = 1, upper
            // falls from 2 to 1 and lower is already 1, so 1, 0 and 1 are priced. A box across the
            // plane counts on both sides.
            upper -= counts[SplitEvent::kEnd] + counts[SplitEvent::kPlanar];
            const bool inside = node.min[axis] < position && position < node.max[axis];
            const bool boundary = position == node.min[axis] || position == node.max[axis];
            // A plane on the node's own face can still split off planar boxes, so it is priced
            // unless the node is flat.
            if (inside || (boundary && !IsFlat(node))) {
                const SplitCostResult result = ExhaustiveSweepSplitter::SplitCost(
                    position, axis, lower, counts[SplitEvent::kPlanar], upper, node);
                if (result.cost < best) {
                    best = result.cost;
                    choice = {static_cast<std::uint8_t>(axis), position,
                              static_cast<std::uint8_t>(result.side == 0 ? 1 : 0)};
                }
            }
            lower += counts[SplitEvent::kPlanar] + counts[SplitEvent::kStart];
        }
    }
    return choice;
}

TEST(FindSplit, AnyNodeSizeGivesThePlainSweepsChoice)
{
    // From nodes sorted on the stack to ones whose axes are swept on threads of their own.
    std::mt19937 random(5);
    for (const std::size_t count : {1u, 2u, 9u, 40u, 300u, 5000u, 140000u}) {
        const std::vector<BoundingBox> boxes = GridBoxes(random, count);
        BoundingBox node = BoundingBox::Empty();
        for (const BoundingBox& box : boxes)
            node.Extend(box);
        node.max.y += 0.5f; // room for an empty slab
        // Axis, position and side must match exactly, so FindSplit has to break ties as PlainSweep
        // does, even where it sweeps the axes on threads.
        const SplitChoice expected = PlainSweep(boxes, node);
        const SplitChoice choice = Sweep(boxes, node);
        EXPECT_EQ(choice.axis, expected.axis) << count << " boxes";
        EXPECT_EQ(choice.position, expected.position) << count << " boxes";
        EXPECT_EQ(choice.planarLeft, expected.planarLeft) << count << " boxes";
    }
}

TEST(SplitBoundaries, SortAsTheFloatsDo)
{
    std::mt19937 random(9);
    std::uniform_int_distribution<int> position(-40, 40);
    const float infinity = std::numeric_limits<float>::infinity();
    // Zeros of both signs, subnormals and infinities must keep their float order as keys; every
    // tenth position is taken from here.
    const float specials[] = {-0.0f, 0.0f, -3.4e38f, 3.4e38f, 1e-40f, -1e-40f, infinity, -infinity};
    // Comparison and radix sorts.
    for (const std::size_t count : {5u, 100u, 3000u}) {
        std::vector<float> positions;
        for (std::size_t k = 0; k < count; ++k)
            positions.push_back(k % 10 == 0 ? specials[k / 10 % 8] : static_cast<float>(position(random)) * 0.375f);
        std::vector<BoundaryEvent> events;
        for (std::size_t k = 0; k < count; ++k)
            events.push_back(MakeBoundary(positions[k], static_cast<std::uint32_t>(k)));
        KDTreeArray<BoundaryEvent> scratch;
        SortBoundaries(events, scratch);
        std::vector<float> sorted = positions;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < count; ++k) {
            ASSERT_EQ(PositionFromKey(BoundaryKey(events[k])), sorted[k]) << k << " of " << count;
            // Equal positions may come out in any order, so the entry is checked through the
            // position it names.
            ASSERT_EQ(positions[BoundaryEntry(events[k])], sorted[k]) << k << " of " << count;
            ASSERT_LT(BoundaryKey(events[k]), kPositionKeyEnd);
        }
    }
    // The sign of -0 is lost in the key, so that both zeros sort as one position.
    EXPECT_FALSE(std::signbit(PositionFromKey(PositionKey(-0.0f))));
}

// A split of grid boxes at x = 0, the boxes across it cut and the lower part of every third
// one dropped: each child's boundaries, handed down, are those of its own boxes sorted afresh,
// and every boundary names an entry whose box has it.
TEST(SplitBoundaries, ChildrenGetTheBoundariesOfTheirOwnBoxes)
{
    std::mt19937 random(13);
    // Lists sorted as they come, by comparison and by radix, and nodes done on threads.
    for (const std::size_t count : {20u, 700u, 70000u}) {
        const std::vector<BoundingBox> boxes = GridBoxes(random, count);
        NodeBoundaries parent;
        BoundaryRoutes room;
        SortNodeBoundaries(boxes, parent, room);
        std::vector<BoundingBox> sides[2];
        // A route tells where an entry's box went: its index in the child, with kUpperEntry set
        // for the upper one, or kClippedEntry if the box was cut. The clipped lists hold the child
        // indices of the parts.
        room.routes.resize(count);
        room.clipped[0].clear();
        room.clipped[1].clear();
        for (std::size_t e = 0; e < count; ++e) {
            const BoundingBox& box = boxes[e];
            // Boxes that just touch x = 0 stay whole. One lying in that plane passes the first
            // test and goes below.
            if (box.max.x <= 0.0f || box.min.x >= 0.0f) {
                const int side = box.max.x <= 0.0f ? 0 : 1;
                room.routes[e] = static_cast<std::uint32_t>(sides[side].size()) | (side == 1 ? kUpperEntry : 0u);
                sides[side].push_back(box);
                continue;
            }
            room.routes[e] = kClippedEntry;
            const BoxPair parts = Split(box, 0, 0.0f);
            // The lower part is dropped for e = 0, 3, 6 and so on, so a cut entry can survive in
            // the upper child alone and the clipped lists may differ in length.
            if (e % 3 != 0) {
                room.clipped[0].push_back(static_cast<std::uint32_t>(sides[0].size()));
                sides[0].push_back(parts.lower);
            }
            room.clipped[1].push_back(static_cast<std::uint32_t>(sides[1].size()));
            sides[1].push_back(parts.upper);
        }
        ASSERT_FALSE(room.clipped[1].empty());
        NodeBoundaries children[2];
        SplitNodeBoundaries(parent, room, sides[0], sides[1], children[0], children[1]);

        for (int side = 0; side < 2; ++side) {
            NodeBoundaries fresh;
            BoundaryRoutes freshRoom;
            SortNodeBoundaries(sides[side], fresh, freshRoom);
            for (int axis = 0; axis < 3; ++axis)
                for (const NodeBoundaries::List list :
                     {NodeBoundaries::kStarts, NodeBoundaries::kEnds, NodeBoundaries::kPlanars}) {
                    const BoundaryEvent* handed = children[side].Get(axis, list);
                    const BoundaryEvent* sorted = fresh.Get(axis, list);
                    // The keys are compared before the end is looked for, so lists of unequal
                    // length fail where the first one ends, and the failed assertion leaves the
                    // test.
                    for (std::size_t k = 0;; ++k) {
                        ASSERT_EQ(BoundaryKey(handed[k]), BoundaryKey(sorted[k]))
                            << count << " boxes, side " << side << ", axis " << axis << ", list " << list << ", " << k;
                        if (handed[k] == kBoundaryListEnd)
                            break;
                        // Entries are not compared with the fresh ones, since boxes at equal
                        // positions may be listed in another order; each is checked against its
                        // own box instead.
                        const BoundingBox& box = sides[side][BoundaryEntry(handed[k])];
                        const float position = list == NodeBoundaries::kEnds ? box.max[axis] : box.min[axis];
                        ASSERT_EQ(BoundaryKey(handed[k]), PositionKey(position));
                        ASSERT_EQ(list == NodeBoundaries::kPlanars, box.min[axis] == box.max[axis]);
                    }
                }
        }
    }
}

} // namespace
