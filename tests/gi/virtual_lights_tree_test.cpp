/*
 * Checks the binary tree that clusters virtual lights, from its build to the lights picked from
 * it. A leaf stands for one record, while an inner node carries the summed colour of its lights
 * and one of their records as representative. Representatives are drawn at random during the
 * build, so their distribution is tested over many builds. The remaining tests cover merge order,
 * power updates, the per-node light tables and the error terms computed from a node's cone. The
 * tree works on the caller's record list, which must outlive it.
 */
#include "gi/VirtualLightsTree.h"

#include "GITestDoubles.h"
#include "foundation/GlobalOptions.h"
#include "foundation/WorkerGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using Orvex::Colour;
using Orvex::VirtualLightsTree;
using Orvex::VirtualLightsTreeNode;

// How often the first record leads a two-light tree over many builds.
float ShareOfFirstAsRepresentative(const Colour& a, const Colour& b)
{
    // Seeded once, outside the loop: the run repeats, yet each build draws afresh. Seeding inside
    // would give 2000 identical builds.
    Orvex::GetWorkerMersenne().Seed(1234);
    int first = 0;
    constexpr int builds = 2000;
    for (int i = 0; i < builds; ++i) {
        test::RecordSet set;
        set.Add({0, 0, 0}, {0, 0, 1}, a);
        set.Add({1, 0, 0}, {0, 0, 1}, b);
        VirtualLightsTree tree(&set.list.records);
        tree.Build(10.0f);
        // The representative is recognised by the address of its record, so the root must refer to
        // the caller's record and not to a copy.
        first += &tree.GetRoot()->light.GetRecord() == set.list.records[0] ? 1 : 0;
    }
    return static_cast<float>(first) / builds;
}

TEST(VirtualLightsTree, TwoLightsMergeIntoTheirSum)
{
    test::RecordSet set;
    set.Add({0, 0, 0}, {0, 0, 1}, {1.0f, 2.0f, 3.0f, 0.5f});
    set.Add({1, 0, 0}, {0, 0, 1}, {3.0f, 2.0f, 1.0f, 0.5f});
    VirtualLightsTree tree(&set.list.records);
    tree.Build(10.0f);
    const VirtualLightsTreeNode* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->lightCount, 2);
    // Red, green and blue add up, while the fourth channel stays at 0.5.
    EXPECT_EQ(root->light.GetColour(), Colour(4.0f, 4.0f, 4.0f, 0.5f));
    // Either light may be drawn as representative; the child that supplies it has to be the left
    // one.
    EXPECT_EQ(&root->light.GetRecord(), &root->left->light.GetRecord());
    EXPECT_TRUE(root->left->IsLeaf() && root->right->IsLeaf());
    EXPECT_EQ(tree.GetNodeCount(), 3u);

    // The source turns red-only: powers follow without a rebuild.
    set.source.colour = {2.0f, 0.0f, 0.0f, 1.0f};
    // Records first, tree second: the nodes sum the powers their records hold at that moment. Red
    // becomes (1 + 3) x 2 = 8, and the other two colours drop to 0.
    for (auto* record : set.list.records)
        record->UpdatePower();
    tree.UpdatePower();
    EXPECT_EQ(root->light.GetColour(), Colour(8.0f, 0.0f, 0.0f, 0.5f));
}

TEST(VirtualLightsTree, RepresentativeIsDrawnInProportionToIntensity)
{
    // The expected share is 3 / (3 + 1). Over 2000 builds it scatters by about 0.01, so 0.04
    // leaves roughly four standard deviations.
    EXPECT_NEAR(ShareOfFirstAsRepresentative({3, 3, 3, 1}, {1, 1, 1, 1}), 0.75f, 0.04f);
    // Two dark lights lead equally often rather than by 0/0.
    EXPECT_NEAR(ShareOfFirstAsRepresentative({0, 0, 0, 1}, {0, 0, 0, 1}), 0.5f, 0.04f);
}

TEST(VirtualLightsTree, CoincidentLightsMergeFirst)
{
    test::RecordSet set;
    set.Add({5, 0, 0}, {0, 0, 1}, {1, 1, 1, 1});
    set.Add({0, 0, 0}, {0, 1, 0}, {1, 1, 1, 1});
    set.Add({0, 0, 0}, {0, 1, 0}, {1, 1, 1, 1});
    // The same position and the same normal give a distance of exactly 0, so no other pair can
    // come before this one.
    EXPECT_EQ(Orvex::ClusterMetric(VirtualLightsTreeNode(*set.list.records[1]),
                                   VirtualLightsTreeNode(*set.list.records[2]), 100.0f),
              0.0f);
    VirtualLightsTree tree(&set.list.records);
    tree.Build(10.0f);
    const VirtualLightsTreeNode* root = tree.GetRoot();
    // The pair may end up on either side, because the side depends on which representative was
    // drawn.
    const VirtualLightsTreeNode* pair = root->left->lightCount == 2 ? root->left : root->right;
    ASSERT_EQ(pair->lightCount, 2);
    EXPECT_EQ(pair->left->GetPosition(), pair->right->GetPosition());
}

TEST(VirtualLightsTree, SingleLightIsTheRoot)
{
    test::RecordSet set;
    set.Add({1, 2, 3}, {0, 0, 1}, {1, 1, 1, 1});
    VirtualLightsTree tree(&set.list.records);
    tree.Build(1.0f);
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_TRUE(tree.GetRoot()->IsLeaf());
    // With one light there is nothing to choose, so the pick is the node's own light whatever the
    // number.
    EXPECT_EQ(tree.GetRoot()->PickLight(0.7f).item, &tree.GetRoot()->light);
}

// Visits the node and then its children, counting nodes through the reference. It returns nothing
// because the fatal assertions need a void function; a failed one ends only the current call, and
// the final node count then falls short.
void CheckTables(const VirtualLightsTreeNode& node, bool banding, int& count)
{
    ++count;
    ASSERT_GE(node.table.GetCount(), 1u);
    ASSERT_LE(node.table.GetCount(), 16u);
    float sum = 0.0f;
    for (std::size_t i = 0; i < node.table.GetCount(); ++i)
        sum += node.table.Probability(i);
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // With banding on, the table shrinks to the node's representative, so every pick returns it.
    if (banding) {
        EXPECT_EQ(node.table.GetCount(), 1u);
        EXPECT_EQ(node.PickLight(0.3f).item, &node.light);
    }
    if (!node.IsLeaf()) {
        CheckTables(*node.left, banding, count);
        CheckTables(*node.right, banding, count);
    }
}

TEST(VirtualLightsTree, TablesHoldAtMostSixteenLights)
{
    for (const bool banding : {false, true}) {
        Orvex::SetGlobalOptionFlags({banding, false, false});
        // Seeded anew in each pass, so both settings are tested on the same 300 lights.
        std::mt19937 random(9);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        test::RecordSet set;
        for (int i = 0; i < 300; ++i)
            set.Add({u(random) * 4, u(random) * 4, 0}, {u(random) - 0.5f, u(random) - 0.5f, 1}, {u(random), u(random), u(random), 1});
        VirtualLightsTree tree(&set.list.records);
        tree.Build(8.0f);
        int count = 0;
        CheckTables(*tree.GetRoot(), banding, count);
        // A binary tree with n leaves has 2n - 1 nodes: 2 x 300 - 1.
        EXPECT_EQ(count, 599);
        EXPECT_EQ(tree.GetRoot()->lightCount, 300);
    }
    // The flags are global and would otherwise carry over into later tests.
    Orvex::SetGlobalOptionFlags({});
}

TEST(VirtualLightsTreeNode, ErrorBound)
{
    test::RecordSet set;
    set.Add({0, 0, 0}, {0, 0, 1}, {3, 3, 3, 1});
    set.Add({1, 0, 0}, {0, 0, 1}, {3, 3, 3, 1});
    VirtualLightsTreeNode node(*set.list.records[0]);
    // The bound is the cosine of the angle between the cone's axis and the direction to the point,
    // less the cone's half-angle and not below 0. At (5, 0, 5) the angle is 45 degrees: a cone of
    // width 0 gives 0.707, and one of pi / 4 gives 1. Behind the light the value is negative and
    // is not clamped.
    struct Case {
        Orvex::Point point;
        Orvex::DirectionCone cone;
        float bound;
    };
    const float pi = 3.1415927f;
    for (const Case& c : std::vector<Case>{
             {{0, 0, 5}, Orvex::DirectionCone({0, 0, 1}, 0.0f), 1.0f},         // straight along the normal
             {{5, 0, 5}, Orvex::DirectionCone({0, 0, 1}, 0.0f), std::cos(pi / 4)}, // 45 degrees off
             {{5, 0, 5}, Orvex::DirectionCone({0, 0, 1}, pi / 4), 1.0f},       // within the cone
             {{0, 0, -5}, Orvex::DirectionCone({0, 0, 1}, 0.1f), std::cos(pi - 0.1f)}, // behind: negative
             {{0, 0, -5}, Orvex::FullSphereDirectionCone, 1.0f},
             {{0, 0, 5}, Orvex::DirectionCone({0, 0, -1}, 0.0f), -1.0f},
         }) {
        node.cone = c.cone;
        EXPECT_NEAR(node.ErrorBound(c.point), c.bound, 1e-5f) << c.point.x << " " << c.point.z;
    }
    node.cone = Orvex::DirectionCone({0, 0, 1}, 0.0f);
    // At the light's own position the squared distance is 0, and the estimate is the largest float
    // instead of a division by zero.
    EXPECT_EQ(node.ErrorEstimate({0, 0, 0}), FLT_MAX);
    // Intensity 3 times bound 1, divided by the squared distance 4.
    EXPECT_NEAR(node.ErrorEstimate({0, 0, 2}), 3.0f / 4.0f, 1e-6f);
}

} // namespace
