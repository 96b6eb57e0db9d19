/*
 * Tests the scene node tree: updating, adding and removing children, world transforms, inherited
 * opacity, replacing a node by a message's node, and printing. Edits mark a node out of date and
 * tell its parent, and Update brings the node and its children up to date and reports whether
 * there was work. Parents hold their children through counted references, so leaving a tree can
 * destroy a node. References to one node are linked, so replacing it moves them all to the new
 * one.
 */
#include "NodeDoubles.h"

#include "scene/Asserter.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/SectionPlane.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Orvex;
using SceneTest::ChildChangedCounter;
using SceneTest::NonGeometryNode;

namespace {

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

// Row 3 holds the offset. The other rows keep their defaults, which form the identity.
Interface::Transform4x3 Translation(float x, float y, float z)
{
    Interface::Transform4x3 t;
    t.rows[3] = {x, y, z};
    return t;
}

// Maps the local origin to world space. This shows only a node's offset, so a parent's scale
// becomes visible through the positions of its descendants.
Point WorldPosition(const SceneNode& node)
{
    return TransformPoint(node.GetWorldTransform().forward, Point());
}

Interface::Group GroupMessage(bool facesCamera)
{
    Interface::Group message;
    message.facesCamera = facesCamera;
    return message;
}

TEST(SceneNodeUpdate, FreshNodeUpdatesOnce)
{
    auto node = MakeNode<SceneNode>();
    // A new node starts out of date. The first Update does the work and the second finds nothing
    // to do.
    EXPECT_TRUE(node->Update());
    EXPECT_TRUE(node->IsUpToDate());
    EXPECT_FALSE(node->Update());
}

TEST(SceneNodeUpdate, OutOfDateChildMakesUpToDateParentReportWork)
{
    auto parent = MakeNode<SceneNode>();
    auto first = MakeNode<SceneNode>();
    auto second = MakeNode<SceneNode>();
    parent->AddChild(*first);
    parent->AddChild(*second);
    parent->Update();
    // Both children are made out of date so that the test notices an Update that returns as soon
    // as the first one has reported work.
    first->MarkChanged();
    second->MarkChanged();

    EXPECT_TRUE(parent->Update());
    EXPECT_TRUE(first->IsUpToDate());
    EXPECT_TRUE(second->IsUpToDate()); // no early stop
}

TEST(SceneNodeTree, AddChildTwiceChangesNothing)
{
    auto parent = MakeNode<SceneNode>();
    auto child = MakeNode<SceneNode>();
    parent->AddChild(*child);
    parent->Update();

    // The second call must neither add a duplicate entry nor mark the parent out of date, since
    // that would cause work for nothing.
    parent->AddChild(*child);
    EXPECT_EQ(parent->GetChildren().size(), 1u);
    EXPECT_TRUE(parent->IsUpToDate());
    EXPECT_TRUE(child->IsChildOf(*parent));
}

TEST(SceneNodeTree, RemovingNonChildStillDetachesItsParentReference)
{
    auto counter = MakeNode<ChildChangedCounter>();
    auto parent = MakeNode<SceneNode>();
    auto stranger = MakeNode<SceneNode>();
    counter->AddChild(*parent);
    parent->AddChild(*stranger);
    parent->RemoveChild(*stranger);
    stranger->SetLocalTransform(Translation(1, 2, 3));
    auto other = MakeNode<SceneNode>();
    other->SetLocalTransform(Translation(10, 0, 0));
    // Gives the stranger a parent reference while it is in no child list of the parent under test.
    // Its world position becomes (1, 2, 3) plus (10, 0, 0).
    stranger->SetParentReference(other.Get());
    ASSERT_EQ(WorldPosition(*stranger), Point(11, 2, 3));
    parent->Update();
    SceneNode::CachesRebuilt();
    // Read after all the setup, so the difference below counts only the signal from the next call.
    const int before = counter->childChanged;

    // The stranger is not in this parent's list, but the call still clears its parent reference,
    // brings its world transform back to the local one, marks the parent out of date and signals
    // upward once.
    parent->RemoveChild(*stranger);
    EXPECT_EQ(stranger->GetParent(), nullptr);
    EXPECT_EQ(WorldPosition(*stranger), Point(1, 2, 3));
    EXPECT_FALSE(parent->IsUpToDate());
    EXPECT_EQ(counter->childChanged, before + 1);
}

TEST(SceneNodeTree, RemoveAllChildrenOfChildlessNodeStillSignals)
{
    auto counter = MakeNode<ChildChangedCounter>();
    auto node = MakeNode<SceneNode>();
    counter->AddChild(*node);
    node->Update();
    SceneNode::CachesRebuilt();
    const int before = counter->childChanged;

    // There is nothing to remove, yet the node is marked out of date and its parent is told, just
    // as if children had gone.
    node->RemoveAllChildren();
    EXPECT_FALSE(node->IsUpToDate());
    EXPECT_EQ(counter->childChanged, before + 1);
}

TEST(SceneNodeTree, ChildWithoutGeometryLeavesParentUpToDate)
{
    auto parent = MakeNode<SceneNode>();
    auto light = MakeNode<NonGeometryNode>();
    parent->Update();
    // A child without geometry does not affect what the parent has built, so neither adding nor
    // removing it costs an update. The parent link is still kept correctly.
    parent->AddChild(*light);
    EXPECT_TRUE(parent->IsUpToDate());
    parent->RemoveChild(*light);
    EXPECT_TRUE(parent->IsUpToDate());
    EXPECT_EQ(light->GetParent(), nullptr);
}

TEST(SceneNodeTree, RemovingTheOnlyHolderDestroysTheChildSafely)
{
    int destroyed = 0;
    auto parent = MakeNode<SceneNode>();
    // The handle is a temporary, so after this statement the parent's child list is the only
    // holder.
    parent->AddChild(*MakeNode<SceneTest::TrackedNode>(destroyed));
    ASSERT_EQ(destroyed, 0);
    // The argument refers to a node that is kept alive only by the list entry about to be erased.
    // RemoveChild must keep the node until it has finished with it, and the node must then be
    // destroyed exactly once.
    parent->RemoveChild(*parent->GetChildren().front());
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(parent->GetChildren().empty());
}

TEST(SceneNodeTree, AncestryTest)
{
    auto root = MakeNode<SceneNode>();
    auto middle = MakeNode<SceneNode>();
    auto leaf = MakeNode<SceneNode>();
    root->AddChild(*middle);
    middle->AddChild(*leaf);

    EXPECT_TRUE(root->IsSelfOrAncestorOf(*leaf));
    // A node counts as its own ancestor here, as the method's name says.
    EXPECT_TRUE(leaf->IsSelfOrAncestorOf(*leaf));
    EXPECT_FALSE(leaf->IsSelfOrAncestorOf(*root));
    EXPECT_FALSE(middle->IsSelfOrAncestorOf(*root));
}

TEST(SceneNodeTransforms, WorldIsLocalThenParentWorld)
{
    auto parent = MakeNode<SceneNode>();
    auto child = MakeNode<SceneNode>();
    auto grandchild = MakeNode<SceneNode>();
    parent->AddChild(*child);
    child->AddChild(*grandchild);
    // Scaling the parent by 2 exposes the order of the product: the child's offset (1, 0, 0)
    // becomes (2, 0, 0), and the grandchild goes from (0, 1, 0) to (1, 1, 0) and then to (2, 2,
    // 0).
    Interface::Transform4x3 scale;
    scale.rows[0] = {2, 0, 0};
    scale.rows[1] = {0, 2, 0};
    scale.rows[2] = {0, 0, 2};
    parent->SetLocalTransform(scale);
    child->SetLocalTransform(Translation(1, 0, 0));
    grandchild->SetLocalTransform(Translation(0, 1, 0));

    EXPECT_EQ(WorldPosition(*child), Point(2, 0, 0));
    EXPECT_EQ(WorldPosition(*grandchild), Point(2, 2, 0));
    // Forward and inverse are kept as a pair, so the inverse must take the world position back to
    // the local origin.
    const Point back = TransformPoint(grandchild->GetWorldTransform().inverse, Point(2, 2, 0));
    EXPECT_EQ(back, Point());

    // Re-parenting recomputes the moved node only; its children keep their world transforms.
    auto elsewhere = MakeNode<SceneNode>();
    elsewhere->SetLocalTransform(Translation(0, 0, 5));
    parent->RemoveChild(*child);
    elsewhere->AddChild(*child);
    EXPECT_EQ(WorldPosition(*child), Point(1, 0, 5));
    EXPECT_EQ(WorldPosition(*grandchild), Point(2, 2, 0));
    // The same local transform is set again on purpose: setting it passes the world transform down
    // to the children, so the grandchild now lands at (0, 1, 0) + (1, 0, 0) + (0, 0, 5).
    child->SetLocalTransform(Translation(1, 0, 0));
    EXPECT_EQ(WorldPosition(*grandchild), Point(1, 1, 5));
}

TEST(GeometryNodeAttributes, EffectiveOpacityMultipliesUpTheTree)
{
    auto root = MakeNode<Group>();
    auto group = MakeNode<Group>();
    auto mesh = MakeNode<Group>();
    root->AddChild(*group);
    group->AddChild(*mesh);
    group->SetOpacity(0.5f);
    mesh->SetOpacity(0.5f);
    // The root's untouched opacity counts as 1, so the product is 0.5 * 0.5. These values are
    // exact in binary, which allows a plain comparison of floats.
    EXPECT_EQ(mesh->GetEffectiveOpacity(), 0.25f);

    // A plain node in between ends the walk.
    auto plain = MakeNode<SceneNode>();
    auto below = MakeNode<Group>();
    plain->AddChild(*below);
    below->SetOpacity(0.5f);
    EXPECT_EQ(below->GetEffectiveOpacity(), 0.5f);
}

TEST(GeometryNodeUpdate, TakesOverOnlyTheDoubleSidedFlag)
{
    auto existing = MakeNode<Group>(GroupMessage(false));
    existing->SetOpacity(0.5f);
    auto same = MakeNode<Group>(GroupMessage(true));
    // The nodes differ in opacity and in facing the camera, but neither is taken over, so no
    // change is reported.
    EXPECT_EQ(existing->UpdateFromMessage(*same), SceneChangeInvalidation(0));

    existing->SetDoubleSided(true);
    // The flags are swapped rather than copied: the existing node gets false and the message's
    // node ends up with true. Opacity and camera facing stay as they were.
    EXPECT_EQ(existing->UpdateFromMessage(*same), SceneChangeInvalidation::SceneChanged);
    EXPECT_FALSE(existing->GetDoubleSided());
    EXPECT_TRUE(same->GetDoubleSided()); // exchanged
    EXPECT_FALSE(existing->FacesCamera());
    EXPECT_EQ(existing->GetOpacity(), 0.5f);
}

TEST(GeometryNodeUpdate, NodeOfAnotherClassTakesTheGroupsPlace)
{
    auto parent = MakeNode<Group>();
    auto before = MakeNode<Group>();
    NodeRef group = MakeNode<Group>(); // held untyped, as the node table holds it
    auto after = MakeNode<Group>();
    parent->AddChild(*before);
    parent->AddChild(*group);
    parent->AddChild(*after);
    // These references let the test compare the adopted children by identity and order.
    std::vector<NodeRef> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(MakeNode<SceneNode>());
        group->AddChild(*children.back());
    }
    auto plane = MakeNode<SectionPlane>(Interface::SectionPlane{});
    // The plane is tied to the group twice, as its fourth child and as its section plane. Only the
    // first tie is passed on to the replacement.
    group->AddChild(*plane);
    group->SetSectionPlane(plane.Get());
    // A second reference to the same node, to show that the replacement reaches holders that took
    // no part in the call.
    NodeRef elsewhere(group);

    auto camera = MakeNode<Camera>(Interface::Camera{});
    auto ownChild = MakeNode<SceneNode>();
    // The replacement already has a child of its own, which must keep its place in front of the
    // adopted ones.
    camera->AddChild(*ownChild);
    EXPECT_EQ(group->UpdateFromMessage(*camera), SceneChangeInvalidation::SceneChanged);

    EXPECT_EQ(group.Get(), camera.Get());
    EXPECT_EQ(elsewhere.Get(), camera.Get());
    ASSERT_EQ(parent->GetChildren().size(), 3u);
    EXPECT_EQ(parent->GetChildren()[1].Get(), camera.Get()); // same place among its siblings
    EXPECT_EQ(camera->GetParent(), parent.Get());
    const auto& adopted = camera->GetChildren();
    // One own child, three adopted nodes and the plane make five, with the adopted ones shifted by
    // one index and in their old order.
    ASSERT_EQ(adopted.size(), 5u);
    EXPECT_EQ(adopted[0].Get(), ownChild.Get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(adopted[i + 1].Get(), children[i].Get());
        EXPECT_EQ(children[i]->GetParent(), camera.Get());
    }
    EXPECT_EQ(adopted[4].Get(), plane.Get());
    EXPECT_EQ(camera->GetSectionPlane(), nullptr); // the group's section plane is not carried over
}

TEST(SceneNodeDump, PrintId)
{
    struct Case {
        std::int32_t address;
        const char* name;
        const char* text;
    };
    // The address is printed as an unsigned 32-bit value, so -1 gives 0xffffffff. An empty name
    // leaves out the parentheses along with the space before them.
    for (const Case& c : {Case{255, "Box", "SceneNode ID: 0x000000ff (Box)"}, Case{-1, "", "SceneNode ID: 0xffffffff"},
                          Case{0x12ab, "", "SceneNode ID: 0x000012ab"}}) {
        auto node = MakeNode<Asserter>();
        node->SetAddress(c.address);
        node->SetName(c.name);
        std::ostringstream out;
        node->PrintId(out);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(SceneNodeDump, PrintTreeIndentsByDepth)
{
    auto root = MakeNode<SceneNode>();
    auto child = MakeNode<SceneNode>();
    auto grandchild = MakeNode<SceneNode>();
    root->SetAddress(0);
    child->SetAddress(16);
    child->SetName("Group");
    grandchild->SetAddress(17);
    root->AddChild(*child);
    child->AddChild(*grandchild);

    std::ostringstream out;
    // Starting at depth 1 indents the root by two spaces, and each level below adds two more.
    root->PrintTree(out, 1);
    EXPECT_EQ(out.str(), "  SceneNode ID: 0x00000000\n"
                         "    SceneNode ID: 0x00000010 (Group)\n"
                         "      SceneNode ID: 0x00000011\n");
}

} // namespace
