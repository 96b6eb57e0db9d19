/*
 * Checks how a scene edits its tree and the node table together: parenting, removal, replacement
 * by a resent node, transforms and clearing. The fixture registers the scene and a separate root
 * node, and the tests add their own nodes with Enter before linking them with SetParent. Many
 * tests call Update first, so that a later IsUpToDate tells whether the step under test
 * invalidated the scene. The returned SceneChangeInvalidation is compared with 0 for "nothing to
 * redo".
 */
#include "NodeDoubles.h"

#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/NodeTable.h"
#include "scene/Scene.h"
#include "scene/SectionPlane.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using SceneTest::TrackedNode;

namespace {

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

// A scene with its node table as message application keeps it.
class SceneFixture : public ::testing::Test {
protected:
    // The scene takes address 0 without a SetAddress call, and the root takes 1. These two entries
    // are the ones still counted after a removal, so tests must use other addresses for their
    // nodes.
    void SetUp() override
    {
        table[0] = scene;
        table[1] = root;
        root->SetAddress(1);
    }

    // Registers a node under an address and returns a plain reference to it. The table entry holds
    // the node from then on, so the reference stays usable only while that entry, or another
    // holder, keeps the node.
    template <class T>
    T& Enter(std::int32_t address, updateable_ptr<T, SceneNode> node)
    {
        node->SetAddress(address);
        table[address] = node;
        return *node;
    }

    // The steps of a node message for a known address.
    SceneChangeInvalidation Resend(std::int32_t address, SceneNode& incoming)
    {
        // The result of Find is dereferenced at once, so the address must have been entered
        // before.
        SceneNode& existing = *table.Find(address);
        incoming.SetAddress(address);
        // The incoming node takes over address and name before the comparison, so neither of them
        // can count as a difference in ReplaceNode.
        incoming.SetName(existing.GetName());
        return scene->ReplaceNode(existing, incoming);
    }

    NodeTable table;
    updateable_ptr<Scene, SceneNode> scene = MakeNode<Scene>();
    NodeRef root = MakeNode<SceneNode>();
};

TEST_F(SceneFixture, ParentingToTheCurrentParentChangesNothing)
{
    Group& group = Enter(10, MakeNode<Group>());
    scene->SetParent(*scene, group);
    scene->Update();
    // Update has just brought the scene up to date, so the second, identical call would show up
    // both in its result and in IsUpToDate.
    EXPECT_EQ(scene->SetParent(*scene, group), SceneChangeInvalidation(0));
    EXPECT_TRUE(scene->IsUpToDate());
    EXPECT_EQ(scene->GetChildren().size(), 1u);
}

TEST_F(SceneFixture, ParentingMovesTheNodeBetweenParents)
{
    Group& group = Enter(10, MakeNode<Group>());
    scene->SetParent(*scene, group);
    // No explicit removal comes first: SetParent itself takes the group out of the scene's
    // children, so that it is never listed under two parents.
    scene->SetParent(*root, group);
    EXPECT_TRUE(scene->GetChildren().empty());
    EXPECT_TRUE(group.IsChildOf(*root));
    EXPECT_TRUE(root->HasChild(group));
}

TEST_F(SceneFixture, ParentingThatWouldCloseACycleIsRefused)
{
    Group& top = Enter(10, MakeNode<Group>());
    Group& middle = Enter(11, MakeNode<Group>());
    Group& bottom = Enter(12, MakeNode<Group>());
    scene->SetParent(*scene, top);
    scene->SetParent(top, middle);
    scene->SetParent(middle, bottom);

    // The chain is scene, top, middle, bottom. Hanging top under bottom would close a loop of
    // three nodes and under middle a loop of two; both are refused, and top keeps the scene as its
    // parent.
    for (SceneNode* parent : {static_cast<SceneNode*>(&bottom), static_cast<SceneNode*>(&middle)}) {
        EXPECT_EQ(scene->SetParent(*parent, top), SceneChangeInvalidation(0));
        EXPECT_TRUE(top.IsChildOf(*scene));
    }
    // The shortest cycle, a node as its own parent, is refused in the same way.
    EXPECT_EQ(scene->SetParent(top, top), SceneChangeInvalidation(0));
    EXPECT_FALSE(top.HasChild(top));
    EXPECT_TRUE(bottom.IsChildOf(middle));
}

TEST_F(SceneFixture, RemovingANodeRemovesItsWholeSubtree)
{
    int destroyed = 0;
    SceneNode& group = Enter(10, MakeNode<TrackedNode>(destroyed));
    SceneNode& child = Enter(11, MakeNode<TrackedNode>(destroyed));
    SceneNode& grandchild = Enter(12, MakeNode<TrackedNode>(destroyed));
    SceneNode& sibling = Enter(13, MakeNode<TrackedNode>(destroyed));
    scene->SetParent(*scene, group);
    scene->SetParent(group, child);
    scene->SetParent(child, grandchild);
    scene->SetParent(group, sibling);
    // This extra reference keeps the grandchild alive after its table entry and its parent's link
    // are gone.
    const NodeRef heldElsewhere(&grandchild);

    // One call on the top of the subtree must reach both children and the grandchild below. The
    // removal reports no invalidation of its own.
    EXPECT_EQ(scene->RemoveNode(group, table), SceneChangeInvalidation(0));
    for (std::int32_t address : {10, 11, 12, 13})
        EXPECT_FALSE(table.Contains(address)) << address;
    // The scene and the root remain.
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_TRUE(scene->GetChildren().empty());
    // Four tracked nodes were removed, but the grandchild is still held, so three are destroyed.
    EXPECT_EQ(destroyed, 3);
    // A node held elsewhere outlives its address, out of the tree.
    EXPECT_EQ(heldElsewhere->GetParent(), nullptr);
    EXPECT_TRUE(heldElsewhere->GetChildren().empty());
}

TEST_F(SceneFixture, ResentNodeOfAnotherClassTakesTheOldNodesPlace)
{
    Group& before = Enter(10, MakeNode<Group>());
    Group& group = Enter(11, MakeNode<Group>());
    Group& after = Enter(12, MakeNode<Group>());
    Group& child = Enter(13, MakeNode<Group>());
    Group& grandchild = Enter(14, MakeNode<Group>());
    // Three siblings give the replaced node a neighbour on both sides, so the check on index 1
    // below proves that it keeps its position and is not appended at the end.
    for (Group* node : {&before, &group, &after})
        scene->SetParent(*scene, *node);
    scene->SetParent(group, child);
    scene->SetParent(child, grandchild);
    group.SetName("Wall");
    // A holder outside both table and tree. It has to follow the replacement as well, which shows
    // that references to the old node are redirected and not just the table entry.
    const NodeRef otherHolder(&group);

    auto camera = MakeNode<Camera>(Interface::Camera{});
    EXPECT_EQ(Resend(11, *camera), SceneChangeInvalidation::SceneChanged);

    EXPECT_EQ(table.Find(11), camera.Get());
    EXPECT_EQ(otherHolder.Get(), camera.Get());
    // The camera was made without this name; Resend copied it from the old node.
    EXPECT_EQ(camera->GetName(), "Wall");
    EXPECT_EQ(camera->GetAddress(), 11);
    ASSERT_EQ(scene->GetChildren().size(), 3u);
    EXPECT_EQ(scene->GetChildren()[1].Get(), camera.Get());
    EXPECT_EQ(camera->GetParent(), scene.Get());
    ASSERT_EQ(camera->GetChildren().size(), 1u);
    EXPECT_EQ(camera->GetChildren()[0].Get(), &child);
    // Only the direct child gets a new parent. The grandchild's link to the child is untouched.
    EXPECT_EQ(child.GetParent(), camera.Get());
    EXPECT_TRUE(grandchild.IsChildOf(child));
}

TEST_F(SceneFixture, ResentIdenticalNodeChangesNothing)
{
    // The group and its resent copy are both built from this one message, so that their contents
    // match.
    auto groupMessage = Interface::Group{};
    groupMessage.address = 10;
    Group& group = Enter(10, MakeNode<Group>(groupMessage));
    scene->SetParent(*scene, group);
    Camera& camera = Enter(11, MakeNode<Camera>(Interface::Camera{}));
    SectionPlane& plane = Enter(12, MakeNode<SectionPlane>(Interface::SectionPlane{}));
    scene->SetParent(group, camera);
    scene->SetParent(group, plane);
    scene->Update();

    struct Resent {
        std::int32_t address;
        NodeRef incoming;
    };
    for (Resent& r : std::vector<Resent>{{10, MakeNode<Group>(groupMessage)},
                                         {11, MakeNode<Camera>(Interface::Camera{})},
                                         {12, MakeNode<SectionPlane>(Interface::SectionPlane{})}}) {
        SCOPED_TRACE(r.address);
        // The pointer is taken before the resend: with equal contents the old node must stay in
        // the table, while the incoming one is left without a parent.
        SceneNode* const existing = table.Find(r.address);
        EXPECT_EQ(Resend(r.address, *r.incoming), SceneChangeInvalidation(0));
        EXPECT_EQ(table.Find(r.address), existing);
        EXPECT_EQ(r.incoming->GetParent(), nullptr);
    }
    // Covers all three resends, since nothing has called Update since before the loop.
    EXPECT_TRUE(scene->IsUpToDate());
    EXPECT_EQ(group.GetChildren().size(), 2u);
}

TEST_F(SceneFixture, TransformIsSetOnlyWhenAValueDiffers)
{
    Group& group = Enter(10, MakeNode<Group>());
    scene->SetParent(*scene, group);
    Interface::Transform4x3 shifted;
    // The fourth row is the shift, so this moves the node by 1 along x.
    shifted.rows[3] = {1, 0, 0};
    Interface::Transform4x3 withNaN = shifted;
    // Differs from the shifted transform in this one value only, so that the NaN alone decides
    // whether the last case is applied.
    withNaN.rows[1][1] = std::nanf("");

    struct Case {
        const char* what;
        Interface::Transform4x3 transform;
        bool applied;
    };
    // The cases build on each other and must run in this order: "same again" and the NaN case both
    // compare with the transform that "shifted" has set.
    for (const Case& c : {Case{"identity in place", Interface::Transform4x3{}, false}, Case{"shifted", shifted, true},
                          Case{"same again", shifted, false}, Case{"a NaN never differs", withNaN, false}}) {
        SCOPED_TRACE(c.what);
        // Clears what the case before invalidated, so that IsUpToDate speaks for this case alone.
        scene->Update();
        scene->SetNodeTransform(group, c.transform);
        EXPECT_EQ(!group.IsUpToDate(), c.applied);
    }
    // Elements are stored row by row with three to a row: 9 is row 3, column 0, the shift that was
    // applied, and 4 is row 1, column 1, which still has its 1 because the NaN was not taken over.
    EXPECT_EQ(group.GetLocalTransform().forward[9], 1.0f);
    EXPECT_EQ(group.GetLocalTransform().forward[4], 1.0f);
}

TEST_F(SceneFixture, ClearKeepsTheGlobalLightAttributes)
{
    Group& group = Enter(10, MakeNode<Group>());
    scene->SetParent(*scene, group);
    Interface::GlobalLightAttributes lights;
    lights.lightScale = 3.0f;
    scene->SetGlobalLightAttributes(lights);
    scene->GetBackground().intensity = 2.0f;
    scene->GetBackground().useMap = 1;
    scene->Update();

    scene->Clear();
    EXPECT_TRUE(scene->GetChildren().empty());
    // The group can still be asked because the table holds it; Clear has only cut it from the
    // tree.
    EXPECT_EQ(group.GetParent(), nullptr);
    EXPECT_FALSE(scene->IsUpToDate());
    // The background goes back to its defaults, intensity 2 to 1 and useMap 1 to 0, whereas the
    // light scale keeps the 3 set above.
    EXPECT_EQ(scene->GetBackground().intensity, 1.0f);
    EXPECT_EQ(scene->GetBackground().useMap, 0);
    EXPECT_EQ(scene->GetGlobalLightAttributes().lightScale, 3.0f);
    EXPECT_EQ(scene->GetAddress(), 0);
}

} // namespace
