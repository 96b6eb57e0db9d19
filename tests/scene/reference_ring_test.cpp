/*
 * Checks the references that link the users of a node into a ring, together with the anchor inside
 * the node. Strong members keep the node alive; weak ones, such as a parent reference or the
 * anchor, do not, and a parent reference reads null once the node is gone. Replace moves a whole
 * ring to another node and tells the owners, unless a typed member refuses the new node. Tracked
 * nodes count their destruction in a variable of the test, which makes lifetimes visible.
 */
#include "NodeDoubles.h"

#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/SectionPlane.h"

#include <gtest/gtest.h>


using namespace Orvex;
using SceneTest::RecordingOwner;
using SceneTest::TrackedNode;

namespace {

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

// The inner block ends with the only strong reference. The child's parent reference does not keep
// the parent alive, and afterwards it must read null instead of dangling.
TEST(ReferenceRing, LastStrongMemberDestroysNodeAndClearsWeakMembers)
{
    int destroyed = 0;
    auto child = MakeNode<SceneNode>();
    {
        auto parent = MakeNode<TrackedNode>(destroyed);
        child->SetParentReference(parent.Get());
        ASSERT_EQ(child->GetParent(), parent.Get());
        EXPECT_EQ(parent->GetAnchor().GetTarget(), parent.Get());
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(child->GetParent(), nullptr);
}

// The second reference leaves with its block and the node survives; assigning an empty reference
// to the first then removes the last strong member.
TEST(ReferenceRing, NodeLivesWhileAnotherStrongMemberRefersToIt)
{
    int destroyed = 0;
    auto first = MakeNode<TrackedNode>(destroyed);
    {
        const NodeRef second(first);
        EXPECT_EQ(second.Get(), first.Get());
    }
    EXPECT_EQ(destroyed, 0);
    first = NodeRef();
    EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceRing, SelfAssignmentChangesNothing)
{
    int destroyed = 0;
    auto ref = MakeNode<TrackedNode>(destroyed);
    auto* const node = ref.Get();
    auto& alias = ref;
    // This reference is the node's only strong member, so an assignment that released the old
    // target before taking the new one would destroy the node here.
    ref = alias;
    EXPECT_EQ(ref.Get(), node);
    EXPECT_EQ(destroyed, 0);
}

TEST(ReferenceRing, AssignmentReleasesOldTargetAndTakesTargetAndOwner)
{
    int destroyedP = 0, destroyedQ = 0;
    RecordingOwner owner;
    NodeRef a = MakeNode<TrackedNode>(destroyedP);
    NodeRef q = MakeNode<TrackedNode>(destroyedQ);
    const NodeRef b(q.Get(), &owner);

    // Nothing else holds the first node, so it dies with this assignment. Besides the target, the
    // owner is copied from b.
    a = b;
    EXPECT_EQ(destroyedP, 1);
    EXPECT_EQ(a.Get(), q.Get());
    EXPECT_EQ(a.GetOwner(), &owner);

    // a is now a member of Q's ring: a ring move reaches it.
    auto replacement = MakeNode<SceneNode>();
    // Moves q, a and b together, which leaves the second node without a strong member and destroys
    // it.
    q.Replace(replacement.Get());
    EXPECT_EQ(destroyedQ, 1);
    EXPECT_EQ(a.Get(), replacement.Get());
}

TEST(ReferenceRing, AssigningFromWeakMemberOfSameRingKeepsNodeAlive)
{
    int destroyed = 0;
    NodeRef ref = MakeNode<TrackedNode>(destroyed);
    // The source is the anchor, which lives inside the node. Were the old target released first,
    // the source of the assignment would be destroyed along with it.
    ref = ref->GetAnchor();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(ref.Get(), ref->GetAnchor().GetTarget());
}

TEST(ReferenceRing, ReplaceWithCurrentTargetReannouncesInRingOrder)
{
    auto node = MakeNode<SceneNode>();
    std::vector<const RecordingOwner*> log;
    RecordingOwner o1, o2, o3;
    // One shared log records the order of calls across the three owners, which their separate call
    // lists could not show.
    o1.log = o2.log = o3.log = &log;
    NodeRef r1(node.Get(), &o1);
    NodeRef r2(node.Get(), &o2);
    NodeRef r3(node.Get(), &o3);

    r2.Replace(node.Get());

    // From the member asked, along the ring; members join just before the anchor.
    EXPECT_EQ(log, (std::vector<const RecordingOwner*>{&o2, &o3, &o1}));
    for (const RecordingOwner* owner : {&o1, &o2, &o3}) {
        ASSERT_EQ(owner->calls.size(), 1u);
        EXPECT_EQ(owner->calls[0].first, node.Get());
        EXPECT_EQ(owner->calls[0].second, node.Get());
    }
    EXPECT_EQ(r1.Get(), node.Get());
}

TEST(ReferenceRing, ReplaceMergesRingsAndDestroysOldNode)
{
    int destroyed = 0;
    RecordingOwner owner;
    NodeRef old = MakeNode<TrackedNode>(destroyed);
    NodeRef oldHolder(old.Get(), &owner);
    NodeRef incoming = MakeNode<SceneNode>();
    NodeRef incomingHolder(incoming);
    // After the move the reference leads to the incoming node, so the old address is kept aside.
    // It is only compared, never followed, since the old node is destroyed by then.
    SceneNode* const oldNode = old.Get();

    // Makes a strong reference out of the node's anchor. It can then start the move for the whole
    // ring without being one of the references set up before.
    NodeRef handle = NodeRef::CopyInto(old->GetAnchor());
    handle.Replace(incoming.Get());

    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], std::make_pair(oldNode, incoming.Get()));
    for (const NodeRef* ref : {&old, &oldHolder, &incoming, &incomingHolder, &handle})
        EXPECT_EQ(ref->Get(), incoming.Get());

    // One ring: a further move reaches the members of both former rings.
    auto third = MakeNode<SceneNode>();
    incoming.Replace(third.Get());
    for (const NodeRef* ref : {&old, &oldHolder, &incomingHolder, &handle})
        EXPECT_EQ(ref->Get(), third.Get());
}

// The ring holds the plane's holders, the group's child entry and the group's typed section-plane
// reference, which does not accept a group. One refusal must leave all of them unmoved, with no
// owner told and no parent given to the other group.
TEST(ReferenceRing, RefusedReplaceChangesNothing)
{
    RecordingOwner owner;
    auto group = MakeNode<Group>();
    auto plane = MakeNode<SectionPlane>(Interface::SectionPlane{});
    const NodeRef holder(plane.Get(), &owner);
    group->AddChild(*plane);
    group->SetSectionPlane(plane.Get());
    auto other = MakeNode<Group>();

    try {
        NodeRef handle(plane);
        handle.Replace(other.Get());
        FAIL() << "the group's section-plane reference accepted a group";
    } catch (const std::bad_cast& e) {
        EXPECT_STREQ(e.what(), "bad cast");
    }
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(holder.Get(), plane.Get());
    EXPECT_EQ(group->GetSectionPlane(), plane.Get());
    EXPECT_TRUE(group->HasChild(*plane));
    EXPECT_EQ(other->GetParent(), nullptr);
}

TEST(ReferenceRing, TypedReferenceRefusesNodeOfAnotherClass)
{
    auto group = MakeNode<Group>();
    auto camera = MakeNode<Camera>(Interface::Camera{});
    SceneNodeRef<Camera> cameraRef(camera);

    // The class is checked on construction, on copying from an anchor and on assignment. The
    // failed assignment must leave the reference on its old camera.
    EXPECT_THROW(SceneNodeRef<Camera>{group}, BadCast);
    EXPECT_THROW(SceneNodeRef<Camera>::CopyInto(group->GetAnchor()), BadCast);
    EXPECT_THROW(cameraRef = group, BadCast);
    EXPECT_EQ(cameraRef.Get(), camera.Get());

    const NodeRef asNode(camera);
    // Emptied first, so that the last check can only succeed through the assignment that follows.
    // It is accepted because the check looks at the class of the node and not at the type of the
    // source reference.
    cameraRef = SceneNodeRef<Camera>();
    cameraRef = asNode;
    EXPECT_EQ(cameraRef.Get(), camera.Get());
}

TEST(ReferenceRing, ContainerOperationsKeepTheRings)
{
    int destroyed[3] = {0, 0, 0};
    auto parent = MakeNode<SceneNode>();
    std::vector<NodeRef> held;
    std::vector<SceneNode*> children;
    for (int& counter : destroyed) {
        auto child = MakeNode<TrackedNode>(counter);
        parent->AddChild(*child);
        children.push_back(child.Get());
        // The local reference ends with each pass, so from here the child is held by this vector
        // and by the parent's child list.
        held.push_back(child);
    }
    // Growing the child list copies its members; no node dies.
    std::vector<NodeRef> more;
    for (int i = 0; i < 50; ++i) {
        more.push_back(MakeNode<SceneNode>());
        parent->AddChild(*more.back());
    }
    for (const NodeRef& extra : more)
        parent->RemoveChild(*extra);
    EXPECT_EQ(destroyed[0] + destroyed[1] + destroyed[2], 0);

    parent->RemoveChild(*children[0]);
    ASSERT_EQ(parent->GetChildren().size(), 2u);
    EXPECT_EQ(parent->GetChildren()[0].Get(), children[1]);
    EXPECT_EQ(parent->GetChildren()[1].Get(), children[2]);
    EXPECT_EQ(destroyed[0], 0); // still held
    // Erasing at the front shifts the others down by assignment: slot 0 takes the second child and
    // slot 1 the third. Only the first child loses its last reference.
    held.erase(held.begin());
    EXPECT_EQ(destroyed[0], 1);
    EXPECT_EQ(destroyed[1] + destroyed[2], 0);
}

} // namespace
