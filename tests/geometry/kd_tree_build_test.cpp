/*
 * Builds KD-trees over fields of boxes and checks the node layout, the leaf index lists and the
 * bounds. Objects first enter as one or more boxes, a splitter then picks planes, and entries that
 * straddle a plane are clipped into both children. Small scenes are compared with nodes worked out
 * by hand. Large ones are built with one thread and again with several, and the results must match
 * word for word, so the thread count may not influence the order of nodes or entries.
 */
#include "geometry/KDTree.h"
#include "geometry/KDTreeBuild.h"

#include "BoxField.h"
#include "geometry/ExhaustiveSweepSplitter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <numbers>

using namespace Orvex;
using namespace test;

namespace {

BoxObject Cube(float x, float y = 0.0f, float z = 0.0f)
{
    return {{{x, y, z}, {x + 1.0f, y + 1.0f, z + 1.0f}}};
}

// A 1 x 1 x 8 rod turned 45 degrees about x: its world box is mostly empty.
BoxObject TurnedRod()
{
    // Turned, its half extent on y and z is (0.5 + 4) * 0.707 = 3.18, so the world box has a
    // volume of about 40.5 around a rod of 8.
    return {{{-0.5f, -0.5f, -4.0f}, {0.5f, 0.5f, 4.0f}},
            Placement({1.0f, 0.0f, 0.0f}, std::numbers::pi_v<float> / 4.0f, {0.0f, 0.0f, 0.0f})};
}

// A box's six coordinates as bits, so that signed zeros tell apart.
std::vector<std::uint32_t> BoxBits(const BoundingBox& box)
{
    std::vector<std::uint32_t> words;
    for (const Point& corner : {box.min, box.max})
        for (int axis = 0; axis < 3; ++axis)
            words.push_back(std::bit_cast<std::uint32_t>(corner[axis]));
    return words;
}

// Keeps a field together with the tree built over it. The default depth of -1 leaves the choice to
// the build, which then reports it through GetMaxDepth.
struct Built {
    explicit Built(std::vector<BoxObject> boxes, int maxDepth = -1) : field(std::move(boxes))
    {
        tree.SetMaxDepth(maxDepth);
    }
    void Build(const KDTreeSplitter& splitter) { tree.Build(splitter, field); }

    BoxField field;
    KDTree tree;
};

TEST(KDTreeBuild, DepthRuleFollowsTheObjectCount)
{
    std::mt19937 random(7);
    const struct {
        int objects;
        int depth;
    } cases[] = {{1, 8}, {2, 10}, {1000, 21}};
    for (const auto& c : cases) {
        Built built(RandomBoxes(random, c.objects));
        built.Build(ExhaustiveSweepSplitter());
        EXPECT_EQ(built.tree.GetMaxDepth(), c.depth) << c.objects << " objects";
    }
}

TEST(KDTreeBuild, PresetDepthIsKept)
{
    std::mt19937 random(3);
    Built built(RandomBoxes(random, 50), 3);
    built.Build(ExhaustiveSweepSplitter());
    EXPECT_EQ(built.tree.GetMaxDepth(), 3);
    // Depth budget 2 below the root: at most 1 + 2 + 4 nodes.
    EXPECT_LE(built.tree.GetNodes().size(), 7u);
}

TEST(KDTreeBuild, SingleObjectIsOneLeaf)
{
    // With one object there is nothing to separate. A leaf of one object holds the object's index
    // in word0 itself, so the list of leaf indices stays empty.
    Built built({Cube(4.0f)});
    built.Build(ExhaustiveSweepSplitter());
    ASSERT_EQ(built.tree.GetNodes().size(), 1u);
    const KDTreeNode& root = built.tree.GetNodes()[0];
    EXPECT_FALSE(root.IsInterior());
    EXPECT_EQ(root.word0, 0u);
    EXPECT_EQ(root.Count(), 1u);
    EXPECT_TRUE(built.tree.GetLeafIndices().empty());
    EXPECT_TRUE(built.tree.GetBounds().Equals(Cube(4.0f).box));
}

TEST(KDTreeBuild, NoObjectsGiveOneEmptyLeaf)
{
    // An empty field still yields a root, so the node array has an element to start from, while
    // the bounds stay invalid.
    Built built({});
    built.Build(ExhaustiveSweepSplitter());
    EXPECT_EQ(built.tree.GetMaxDepth(), 8);
    ASSERT_EQ(built.tree.GetNodes().size(), 1u);
    EXPECT_EQ(built.tree.GetNodes()[0].Count(), 0u);
    EXPECT_FALSE(IsValid(built.tree.GetBounds()));
}

TEST(KDTreeBuild, TwoCubesSplitBetweenThem)
{
    // The cubes cover 0 to 1 and 2 to 3 on x; the plane chosen is the end of the first one.
    Built built({Cube(0.0f), Cube(2.0f)});
    built.Build(ExhaustiveSweepSplitter());

    EXPECT_EQ(built.tree.GetMaxDepth(), 10);
    const KDTreeArray<KDTreeNode>& nodes = built.tree.GetNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].word0, 0x80000008u); // children one node on, axis x
    EXPECT_EQ(nodes[0].SplitPosition(), 1.0f);
    EXPECT_EQ(nodes[0].Children(), &nodes[1]);
    // Both leaves hold one object, so word0 is the object index here: 0 in the lower child and 1
    // in the upper.
    EXPECT_EQ(nodes[1].word0, 0u);
    EXPECT_EQ(nodes[1].Count(), 1u);
    EXPECT_EQ(nodes[2].word0, 1u);
    EXPECT_EQ(nodes[2].Count(), 1u);
    EXPECT_TRUE(built.tree.GetLeafIndices().empty());
    EXPECT_TRUE(built.tree.GetBounds().Equals({{0, 0, 0}, {3, 1, 1}}));
}

TEST(KDTreeBuild, IdenticalBoxesStayInOneLeaf)
{
    // No plane can tell these boxes apart, so splitting would gain nothing. With more than one
    // object in the leaf, word0 is the position of its first entry in the leaf index list.
    Built built({Cube(1.0f), Cube(1.0f), Cube(1.0f)});
    built.Build(ExhaustiveSweepSplitter());
    ASSERT_EQ(built.tree.GetNodes().size(), 1u);
    EXPECT_EQ(built.tree.GetNodes()[0].word0, 0u);
    EXPECT_EQ(built.tree.GetNodes()[0].Count(), 3u);
    EXPECT_EQ(built.tree.GetLeafIndices(), (KDTreeArray<std::uint32_t>{0, 1, 2}));
}

TEST(KDTreeBuild, NodesLieDepthFirstWithLeafRunsInOrder)
{
    // The last two cubes coincide and must end in the same leaf; the other three can be separated.
    Built built({Cube(0.0f), Cube(2.0f), Cube(20.0f), Cube(22.0f), Cube(22.0f)});
    built.Build(ExhaustiveSweepSplitter());
    const KDTreeArray<KDTreeNode>& nodes = built.tree.GetNodes();
    const auto indexOf = [&](const KDTreeNode* node) { return static_cast<std::size_t>(node - nodes.data()); };

    // Each pair is followed by the lower child's subtree, then the upper one's.
    std::vector<std::vector<std::uint32_t>> leaves;
    // Returns the number of nodes in the subtree at n and collects its leaves from lower to upper.
    // The lambda receives itself as an argument because it cannot refer to itself by name.
    const auto walk = [&](const auto& self, std::size_t n) -> std::size_t {
        const KDTreeNode& node = nodes[n];
        if (!node.IsInterior()) {
            std::vector<std::uint32_t> objects;
            // A single object is read from word0, and a longer run from the leaf index list
            // starting at word0.
            for (std::uint32_t k = 0; k < node.Count(); ++k)
                objects.push_back(node.Count() == 1 ? node.word0 : built.tree.GetLeafIndices()[node.word0 + k]);
            // A leaf without objects is a legal result of a split, so it is left out of the
            // comparison.
            if (!objects.empty())
                leaves.push_back(objects);
            return 1;
        }
        const std::size_t lower = indexOf(node.Children());
        const std::size_t lowerSize = self(self, lower);
        if (nodes[lower].IsInterior()) {
            // The pair occupies lower and lower + 1, so the lower child's own pair comes right
            // behind it.
            EXPECT_EQ(indexOf(nodes[lower].Children()), lower + 2);
        }
        if (nodes[lower + 1].IsInterior()) {
            // The lower subtree has lowerSize nodes, one of which is the lower child itself. With
            // lower = 1 and a subtree of 3 nodes, that subtree takes nodes 1, 3 and 4, and the
            // upper child's pair starts at 5.
            EXPECT_EQ(indexOf(nodes[lower + 1].Children()), lower + 1 + lowerSize);
        }
        return 1 + lowerSize + self(self, lower + 1);
    };
    EXPECT_EQ(indexOf(nodes[0].Children()), 1u);
    // Reaching as many nodes as the array holds shows that none is left unreferenced.
    EXPECT_EQ(walk(walk, 0), nodes.size());
    EXPECT_EQ(leaves, (std::vector<std::vector<std::uint32_t>>{{0}, {1}, {2}, {3, 4}}));
}

TEST(KDTreeBuild, AnyThreadCountGivesTheTreeOfOneThread)
{
    // Enough boxes that the upper subtrees near the root are built on threads of their own:
    // a jittered lattice of small cubes, some of them turned.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(0.0f, 0.4f);
    std::vector<BoxObject> boxes;
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 24; ++y)
            for (int z = 0; z < 24; ++z) {
                const Point corner{x + jitter(random), y + jitter(random), z + jitter(random)};
                BoxObject cube{{corner, corner + Vector3{0.5f, 0.5f, 0.5f}}};
                // Turned cubes are centred on the origin in object space and moved by the corner
                // plus 0.25, so they stay in their lattice cell's neighbourhood. The axis (0, 0.6,
                // 0.8) has unit length, as Placement requires.
                if ((x + y + z) % 5 == 0)
                    cube = {{{-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}},
                            Placement({0.0f, 0.6f, 0.8f}, 0.7f, corner + Vector3{0.25f, 0.25f, 0.25f})};
                boxes.push_back(cube);
            }
    // The boxes are drawn once and copied into each field, so the builds differ in their thread
    // count alone.
    Built reference(boxes);
    reference.tree.SetBuildThreads(1);
    reference.Build(ExhaustiveSweepSplitter());
    const KDTreeArray<KDTreeNode>& expected = reference.tree.GetNodes();
    // A tree that came out small would leave little to share among threads and prove nothing.
    ASSERT_GT(expected.size(), 1000u);

    for (const std::size_t threads : {2u, 3u, 8u}) {
        Built built(boxes);
        built.tree.SetBuildThreads(threads);
        built.Build(ExhaustiveSweepSplitter());
        const KDTreeArray<KDTreeNode>& nodes = built.tree.GetNodes();
        ASSERT_EQ(nodes.size(), expected.size()) << threads << " threads";
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            // The words include child links and split positions, so a subtree stored elsewhere or
            // a plane differing in one bit is caught.
            ASSERT_EQ(nodes[n].word0, expected[n].word0) << "node " << n << ", " << threads << " threads";
            ASSERT_EQ(nodes[n].word1, expected[n].word1) << "node " << n << ", " << threads << " threads";
        }
        EXPECT_EQ(built.tree.GetLeafIndices(), reference.tree.GetLeafIndices()) << threads << " threads";
        EXPECT_EQ(built.tree.GetMaxDepth(), reference.tree.GetMaxDepth());
    }
}

// Objects of which every third loses the lower part of its box when clipped.
struct SomeLowerPartsInvalid : BoxField {
    using BoxField::BoxField;
    // Hides the base version, which is not virtual, so the build sees it because it is given this
    // type and not a BoxField. It works from its arguments alone, which lets several threads call
    // it at once.
    BoxPair SplitObjectBounds(std::uint32_t j, const BoundingBox& box, int axis, float position) const
    {
        BoxPair parts = Split(box, axis, position);
        if (j % 3 == 0)
            parts.lower = BoundingBox::Empty();
        return parts;
    }
};

TEST(KDTreeBuild, LargeNodesSharedOutOnThreadsGiveTheTreeOfOneThread)
{
    // Enough entries that the nodes near the root share theirs out on threads: rows of long
    // boxes that the planes clip, some flat, some losing a part, listed out of their order in
    // space so that every run of entries has some of each.
    std::vector<BoxObject> boxes;
    for (std::uint32_t k = 0; k < 90000; ++k) {
        // 7919 shares no factor with 90000, so each place of the 300 x 300 layout is used once.
        // Object 1 lands on place 7919, which is column 119 and row 26. The product stays below
        // 2^32 for the largest k.
        const std::uint32_t place = k * 7919 % 90000;
        const float x = static_cast<float>(place % 300) * 0.1f;
        const float y = static_cast<float>(place / 300) * 0.1f;
        // Lengths reach 2.45 at a column spacing of 0.1, so a plane across x cuts many boxes.
        const float length = 0.05f + static_cast<float>(k % 7) * 0.4f;
        const float width = 0.05f + static_cast<float>(k % 4) * 0.15f;
        const float height = k % 5 == 0 ? 0.0f : 0.05f;
        boxes.push_back({{{x, y, 0.0f}, {x + length, y + width, height}}});
    }
    const auto build = [&](std::size_t threads) {
        auto built = std::make_unique<KDTree>();
        // A depth of 6 allows at most 63 nodes, which keeps the build short while the nodes near
        // the root stay large.
        built->SetMaxDepth(6);
        built->SetBuildThreads(threads);
        // The field is a temporary that ends with this statement; the comparison below reads the
        // tree's own nodes and indices.
        built->Build(ExhaustiveSweepSplitter(), SomeLowerPartsInvalid(boxes));
        return built;
    };
    const std::unique_ptr<KDTree> reference = build(1);
    ASSERT_GT(reference->GetNodes().size(), 30u);
    for (const std::size_t threads : {2u, 8u}) {
        const std::unique_ptr<KDTree> built = build(threads);
        const KDTreeArray<KDTreeNode>& nodes = built->GetNodes();
        ASSERT_EQ(nodes.size(), reference->GetNodes().size()) << threads << " threads";
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            ASSERT_EQ(nodes[n].word0, reference->GetNodes()[n].word0) << "node " << n << ", " << threads << " threads";
            ASSERT_EQ(nodes[n].word1, reference->GetNodes()[n].word1) << "node " << n << ", " << threads << " threads";
        }
        EXPECT_EQ(built->GetLeafIndices(), reference->GetLeafIndices()) << threads << " threads";
    }
}

TEST(KDTreeBuild, ObjectsEnteredOnThreadsGiveTheEntriesAndBoundsOfOnePass)
{
    // Objects enough for several runs, turned rods among them that enter as four slabs each.
    // Depth 1 makes one leaf of every entry, in the order entered.
    BoxObject rod = TurnedRod();
    rod.transform = Placement({1.0f, 0.0f, 0.0f}, std::numbers::pi_v<float> / 4.0f, {3.0f, 3.0f, 3.0f});
    std::vector<BoxObject> boxes;
    for (int k = 0; k < 140000; ++k) {
        const float step = static_cast<float>(k % 50) * 0.1f;
        // Indices 7, 1007, 2007 and so on are rods, 140 in all. The other boxes are flat in z, and
        // since step ends at 4.9 their y range up to 5 is never inverted.
        boxes.push_back(k % 1000 == 7 ? rod : BoxObject{{{0.0f, step, 0.0f}, {1.0f + step, 5.0f, 0.0f}}});
    }
    Built reference(boxes, 1);
    reference.tree.SetBuildThreads(1);
    reference.Build(ExhaustiveSweepSplitter());
    // Each rod adds three entries beyond its first. A lost or repeated run would change this
    // count.
    ASSERT_EQ(reference.tree.GetLeafIndices().size(), 140000u + 3 * 140u);

    for (const std::size_t threads : {2u, 5u}) {
        Built built(boxes, 1);
        built.tree.SetBuildThreads(threads);
        built.Build(ExhaustiveSweepSplitter());
        EXPECT_EQ(built.tree.GetLeafIndices(), reference.tree.GetLeafIndices()) << threads << " threads";
        // Merging runs in another order could leave -0 where one pass gives +0, which an ordinary
        // float comparison would not notice.
        EXPECT_EQ(BoxBits(built.tree.GetBounds()), BoxBits(reference.tree.GetBounds())) << threads << " threads";
    }
}

TEST(KDTreeBuild, LooseTurnedObjectEntersAsFourSlabs)
{
    // Depth 1 stops at the root, so the leaf shows the entries just as they went in.
    Built built({TurnedRod(), Cube(5.0f)}, 1);
    built.Build(ExhaustiveSweepSplitter());

    // Depth 1 leaves no budget: one leaf with every entry, duplicates included.
    ASSERT_EQ(built.tree.GetNodes().size(), 1u);
    EXPECT_EQ(built.tree.GetNodes()[0].Count(), 5u);
    EXPECT_EQ(built.tree.GetLeafIndices(), (KDTreeArray<std::uint32_t>{0, 0, 0, 0, 1}));

    // The slabs together reach as far as the rod's world box; the cube extends them.
    const BoxObject rod = TurnedRod();
    const BoundingBox whole = rod.box.Transform(rod.transform.forward);
    const BoundingBox& bounds = built.tree.GetBounds();
    // The cube starts at (5, 0, 0), so the minimum on each axis is still the rod's. The slabs are
    // mapped separately from the whole rod and may round differently, hence the tolerance.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(bounds.min[axis], whole.min[axis], 1e-5f) << axis;
    EXPECT_EQ(bounds.max.x, 6.0f);
}

TEST(KDTreeBuild, AddObjectEntersCompactObjectsWhole)
{
    // Being turned is not enough to be divided: the cube's world box has about 1.56 times its
    // volume, the rod's about 5 times. An empty box enters nothing.
    const struct {
        const char* name;
        BoxObject object;
        std::size_t entries;
    } cases[] = {
        {"axis-aligned", Cube(2.0f), 1},
        {"flat", {{{0, 0, 1}, {4, 4, 1}}}, 1},
        {"turned cube", {Cube(0.0f).box, Placement({0, 0, 1}, 0.3f, {1, 1, 1})}, 1},
        {"turned rod", TurnedRod(), 4},
        {"empty", {BoundingBox::Empty()}, 0},
    };
    for (const auto& c : cases) {
        KDTreeArray<std::uint32_t> indices;
        KDTreeArray<BoundingBox> boxes;
        // Starts out empty, as the last case shows: it must still be invalid when no entry was
        // added.
        BoundingBox bounds;
        AddObject(indices, boxes, bounds, {c.object.box, c.object.transform}, 7);
        EXPECT_EQ(indices.size(), c.entries) << c.name;
        EXPECT_EQ(boxes.size(), c.entries) << c.name;
        // Each slab carries the index of the object it came from, so one object can appear several
        // times.
        for (std::size_t e = 0; e < indices.size(); ++e) {
            EXPECT_EQ(indices[e], 7u) << c.name;
            EXPECT_TRUE(IsValid(boxes[e])) << c.name;
        }
        EXPECT_EQ(IsValid(bounds), c.entries != 0) << c.name;
    }
}

// An untransformed object enters the box that mapping its corners gives, bit for bit: signed
// zeros included, and under an identity written with -0 entries too.
TEST(KDTreeBuild, AddObjectEntersUntransformedBoxesAsMapped)
{
    TransformPair negativeZeros = TransformPair::Identity();
    // These are two off-diagonal entries and the translation. Since -0 equals 0 the matrix is
    // still an identity by value, but the signs of zeros in the results can differ.
    for (const int k : {1, 3, 9, 10, 11})
        negativeZeros.forward[k] = -0.0f;
    // Covers signed zeros on either side, very large values next to subnormal ones, and a box that
    // is a single point.
    const BoundingBox boxes[] = {
        {{-0.0f, -0.0f, -0.0f}, {-0.0f, 0.0f, 1.0f}},
        {{-2.0f, -0.0f, 0.0f}, {-0.0f, 3.5f, -0.0f}},
        {{-1e12f, 1e-40f, -1e10f}, {1e12f, 2e-40f, 1e-30f}},
        {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
    };
    for (const TransformPair& transform : {TransformPair::Identity(), negativeZeros}) {
        for (const BoundingBox& box : boxes) {
            KDTreeArray<std::uint32_t> indices;
            KDTreeArray<BoundingBox> boxesEntered;
            BoundingBox bounds;
            AddObject(indices, boxesEntered, bounds, {box, transform}, 3);
            ASSERT_EQ(boxesEntered.size(), 1u);
            // Mapping adds zero terms to each coordinate, and -0 + 0 is +0, so copying the box
            // unchanged could differ in the sign bit.
            const BoundingBox mapped = box.Transform(transform.forward);
            EXPECT_EQ(BoxBits(boxesEntered[0]), BoxBits(mapped)) << box.min.x << " " << box.max.x;
            EXPECT_EQ(BoxBits(bounds), BoxBits(mapped));
        }
    }
}

TEST(KDTreeBuild, StraddlingObjectIsClippedIntoBothChildren)
{
    Built built({{{{0, 0, 0}, {10, 1, 1}}}, Cube(1.0f), Cube(8.0f)});
    // Kept in a variable because its record of the boxes in each call is read after the build.
    FixedSplitter splitter(0, 5.0f);
    built.Build(splitter);

    ASSERT_EQ(built.tree.GetNodes().size(), 3u);
    // The children are offered for splitting as well, but the plane at 5 now lies on the edge of
    // their boxes and not strictly inside, so both become leaves.
    ASSERT_EQ(splitter.seen.size(), 3u); // the root, then each child
    const std::vector<BoundingBox>& lower = splitter.seen[1];
    const std::vector<BoundingBox>& upper = splitter.seen[2];
    ASSERT_EQ(lower.size(), 2u);
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_TRUE(lower[0].Equals({{0, 0, 0}, {5, 1, 1}}));
    EXPECT_TRUE(upper[0].Equals({{5, 0, 0}, {10, 1, 1}}));
    // The long box is listed in both leaves: the lower one holds 0 and 1, the upper one 0 and 2.
    EXPECT_EQ(built.tree.GetLeafIndices(), (KDTreeArray<std::uint32_t>{0, 1, 0, 2}));
}

TEST(KDTreeBuild, BoxesTouchingThePlaneGoByTheirExtent)
{
    // Ending at the plane: lower; starting at it: upper; lying in it: the
    // splitter's side.
    const std::vector<BoxObject> boxes = {{{{0, 0, 0}, {5, 1, 1}}}, {{{5, 0, 0}, {10, 1, 1}}},
                                          {{{5, 0, 0}, {5, 1, 1}}}};
    // The flat third box joins the first one when planarLeft is 1 and the second one when it is 0.
    for (const std::uint8_t planarLeft : {std::uint8_t{1}, std::uint8_t{0}}) {
        Built built(boxes);
        built.Build(FixedSplitter(0, 5.0f, planarLeft));
        const KDTreeArray<std::uint32_t> expected =
            planarLeft == 1 ? KDTreeArray<std::uint32_t>{0, 2} : KDTreeArray<std::uint32_t>{1, 2};
        const KDTreeArray<KDTreeNode>& nodes = built.tree.GetNodes();
        ASSERT_EQ(nodes.size(), 3u);
        // The leaf with two objects is the one that uses the index list, so the list has just
        // those two entries.
        const KDTreeNode& twoObjects = planarLeft == 1 ? nodes[1] : nodes[2];
        const KDTreeNode& oneObject = planarLeft == 1 ? nodes[2] : nodes[1];
        EXPECT_EQ(twoObjects.Count(), 2u);
        EXPECT_EQ(built.tree.GetLeafIndices(), expected) << int(planarLeft);
        EXPECT_EQ(oneObject.Count(), 1u);
        // The remaining object is stored in the leaf itself: 1 when the flat box went to the lower
        // side, 0 when it went to the upper.
        EXPECT_EQ(oneObject.word0, planarLeft == 1 ? 1u : 0u);
    }
}

// Objects whose clipped parts can fall outside the entry box.
struct LowerPartInvalid : BoxField {
    using BoxField::BoxField;
    // Every clipped object loses its lower part here, so a straddling box may enter the upper
    // child alone.
    BoxPair SplitObjectBounds(std::uint32_t, const BoundingBox& box, int axis, float position) const
    {
        BoxPair parts = Split(box, axis, position);
        parts.lower = BoundingBox::Empty();
        return parts;
    }
};

TEST(KDTreeBuild, InvalidPartIsDropped)
{
    LowerPartInvalid field({{{{0, 0, 0}, {10, 1, 1}}}, Cube(1.0f), Cube(8.0f)});
    KDTree tree;
    tree.Build(FixedSplitter(0, 5.0f), field);
    const KDTreeArray<KDTreeNode>& nodes = tree.GetNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].Count(), 1u);
    // The cube at 1 lies wholly below the plane and is passed on without being clipped; otherwise
    // it would have lost its lower part and this leaf would be empty.
    EXPECT_EQ(nodes[1].word0, 1u);
    EXPECT_EQ(nodes[2].Count(), 2u);
    // The long box appears once, in the upper leaf beside the cube at 8.
    EXPECT_EQ(tree.GetLeafIndices(), (KDTreeArray<std::uint32_t>{0, 2}));
}

} // namespace
