// Trees far deeper than any model has: every walk of the node tree runs without recursion, and
// a change deep in the tree reaches the caches above it once between two builds of them.
#include "ApplyFixture.h"
#include "NodeDoubles.h"

#include "scene/Group.h"
#include "scene/Scene.h"
#include "scene/SectionPlane.h"

#include <gtest/gtest.h>

using namespace Orvex;
using SceneTest::ChildChangedCounter;

namespace {

constexpr int kDepth = 100000;

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

Point WorldPosition(const SceneNode& node)
{
    return TransformPoint(node.GetWorldTransform().forward, Point());
}

// Nested groups below `top`, each the only child of the one above; the deepest comes back.
Group& NestGroups(SceneNode& top, int depth, std::vector<NodeRef>& held)
{
    SceneNode* parent = &top;
    for (int i = 0; i < depth; ++i) {
        held.push_back(MakeNode<Group>());
        parent->AddChild(*held.back());
        parent = held.back().Get();
    }
    return static_cast<Group&>(*parent);
}

TEST(DeepTree, EveryWalkReachesTheBottomOfAHundredThousandGroups)
{
    auto top = MakeNode<ChildChangedCounter>();
    std::vector<NodeRef> held;
    Group& bottom = NestGroups(*top, kDepth, held);
    static_cast<Group&>(*held[0]).SetOpacity(0.5f);
    bottom.SetOpacity(0.5f);

    EXPECT_TRUE(top->Update());
    EXPECT_TRUE(bottom.IsUpToDate());
    EXPECT_FALSE(top->Update());

    Interface::Transform4x3 moved;
    moved.rows[3] = {1, 2, 3};
    EXPECT_EQ(top->SetLocalTransform(moved), 0);
    EXPECT_EQ(WorldPosition(bottom), Point(1, 2, 3));
    EXPECT_FALSE(bottom.IsUpToDate());

    EXPECT_FLOAT_EQ(bottom.GetEffectiveOpacity(), 0.25f);
    EXPECT_EQ(bottom.GetSectionPlane(), nullptr);
    EXPECT_TRUE(top->IsSelfOrAncestorOf(bottom));
    EXPECT_FALSE(bottom.IsSelfOrAncestorOf(*top));

    SceneNode::CachesRebuilt();
    const int before = top->childChanged;
    bottom.ChildChanged();
    EXPECT_EQ(top->childChanged, before + 1);

    // Held only by their parents now: the whole chain dies with the top.
    int destroyed = 0;
    bottom.AddChild(*MakeNode<SceneTest::TrackedNode>(destroyed));
    held.clear();
    EXPECT_EQ(destroyed, 0);
    top = NodeRef();
    EXPECT_EQ(destroyed, 1);
}

TEST(DeepTree, AChangeTellsEachAncestorOnceBetweenBuildsAndANewParentAtOnce)
{
    auto first = MakeNode<ChildChangedCounter>();
    auto second = MakeNode<ChildChangedCounter>();
    // A light between them: moving it tells no one by itself.
    auto light = MakeNode<SceneTest::NonGeometryNode>();
    auto leaf = MakeNode<SceneNode>();
    first->AddChild(*light);
    light->AddChild(*leaf);
    SceneNode::CachesRebuilt();
    const int before = first->childChanged;

    leaf->ChildChanged();
    leaf->ChildChanged();
    EXPECT_EQ(first->childChanged, before + 1) << "the caches were already cleared";
    SceneNode::CachesRebuilt();
    leaf->ChildChanged();
    EXPECT_EQ(first->childChanged, before + 2);

    first->RemoveChild(*light);
    second->AddChild(*light);
    leaf->ChildChanged();
    EXPECT_EQ(second->childChanged, 1) << "the new ancestors clear the caches the change made stale";
}

class DeepScene : public SceneTest::ApplyTest {};

// As a host sends a model: each group, then its place under the one above.
TEST_F(DeepScene, AHundredThousandNestedGroupsAreAppliedUpdatedAndDeleted)
{
    constexpr std::int32_t kFirst = 100;
    for (std::int32_t i = 0; i < kDepth; ++i) {
        const std::int32_t address = kFirst + i;
        Apply(SceneTest::GroupAt(address));
        Apply(SceneTest::Parent(i == 0 ? 0 : address - 1, address));
    }
    SceneNode* const bottom = Node(kFirst + kDepth - 1);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->GetParent(), Node(kFirst + kDepth - 2));
    EXPECT_TRUE(GetGlobalScene().Update());
    EXPECT_TRUE(bottom->IsUpToDate());

    // Closing a cycle at the bottom is refused as quickly as any other move.
    Apply(SceneTest::Parent(kFirst + kDepth - 1, kFirst));
    EXPECT_EQ(Node(kFirst)->GetParent(), &GetGlobalScene());

    Apply(SceneTest::At<SceneTest::I::DeleteNode>(kFirst));
    EXPECT_EQ(TableAddresses(), (std::vector<std::uint32_t>{0, 1}));
}

} // namespace
