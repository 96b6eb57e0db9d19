/*
 * Checks two sides of section planes: the world plane derived from a local plane and the node's
 * transform, and the rule that a parent has at most one plane in effect. Activate puts a plane
 * into effect at its parent, and from then on changes to that plane are reported as scene changes
 * while those of its siblings are not. The last tests cover detaching, a plane without a parent,
 * and a message that puts a node of another class in a plane's place.
 */
#include "scene/Group.h"
#include "scene/NodeTable.h"
#include "scene/SectionPlane.h"

#include <gtest/gtest.h>

using namespace Orvex;

namespace {

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

Interface::SectionPlane PlaneMessage(float a, float b, float c, float d)
{
    Interface::SectionPlane m;
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    return m;
}

// Zero for a point on the plane, otherwise the signed distance times the length of the normal.
// Plane (0, 0, 2, -2) gives 0 at z = 1 and 2 at z = 2.
float Evaluate(const Vector4& plane, const Point& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

TEST(SectionPlaneWorld, IdentityKeepsTheLocalPlane)
{
    // The last plane has a normal of length 2, so the exact comparison also shows that the world
    // plane is not normalised.
    for (const Vector4& plane : {Vector4(1, 0, 0, 0), Vector4(0, 0, 1, -2), Vector4(2, 0, 0, -4)}) {
        auto node = MakeNode<SectionPlane>(PlaneMessage(plane.x, plane.y, plane.z, plane.w));
        node->UpdateWorldPlane();
        EXPECT_EQ(node->GetWorldPlane(), plane);
    }
}

TEST(SectionPlaneWorld, PointsOfTheLocalPlaneLieOnTheWorldPlane)
{
    auto parent = MakeNode<Group>();
    auto node = MakeNode<SectionPlane>(PlaneMessage(0, 0, 2, -2)); // z = 1
    parent->AddChild(*node);
    Interface::Transform4x3 t;
    // The first three rows are the images of the axes and the fourth is the shift. Local (0, 0, 1)
    // becomes (0, 0, 3) + (1, 2, 5) = (1, 2, 8), and every local point with z = 1 lands at world z
    // = 8.
    t.rows = {{{0, 2, 0}, {-2, 0, 0}, {0, 0, 3}, {1, 2, 5}}}; // turn, scale, shift
    node->SetLocalTransform(t);

    for (const Point& local : {Point(0, 0, 1), Point(3, -1, 1), Point(-2, 7, 1)}) {
        const Point world = TransformPoint(node->GetWorldTransform().forward, local);
        EXPECT_NEAR(Evaluate(node->GetWorldPlane(), world), 0.0f, 1e-5f);
    }
    // Local z = 2 lands at world z = 11, clear of the plane at 8. Without this check a world plane
    // of all zeros would pass the loop above.
    const Point off = TransformPoint(node->GetWorldTransform().forward, Point(0, 0, 2));
    EXPECT_GT(std::abs(Evaluate(node->GetWorldPlane(), off)), 1.0f);
}

// Two planes under one group, neither in effect at first, so each test decides which one is
// activated.
class InEffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        group->AddChild(*first);
        group->AddChild(*second);
    }

    updateable_ptr<Group, SceneNode> group = MakeNode<Group>();
    updateable_ptr<SectionPlane, SceneNode> first = MakeNode<SectionPlane>(PlaneMessage(1, 0, 0, 0));
    updateable_ptr<SectionPlane, SceneNode> second = MakeNode<SectionPlane>(PlaneMessage(0, 1, 0, 0));
};

TEST_F(InEffectTest, OnlyThePlaneInEffectReportsChanges)
{
    const SceneChangeInvalidation changed = SceneChangeInvalidation::SceneChanged;
    EXPECT_EQ(first->Activate(), changed);
    EXPECT_EQ(first->Activate(), SceneChangeInvalidation(0));
    EXPECT_EQ(group->GetSectionPlane(), first.Get());

    // The plane not in effect still takes over the new values, as the next line shows; it just
    // reports nothing.
    EXPECT_EQ(second->UpdateFromMessage(*MakeNode<SectionPlane>(PlaneMessage(0, 1, 0, 3))), SceneChangeInvalidation(0));
    EXPECT_EQ(second->GetLocalPlane(), Vector4(0, 1, 0, 3));
    EXPECT_EQ(second->TransformChanged(), SceneChangeInvalidation(0));
    // Being in effect is not enough: a message with the values already held reports nothing, and
    // only the differing one after it does.
    EXPECT_EQ(first->UpdateFromMessage(*MakeNode<SectionPlane>(PlaneMessage(1, 0, 0, 0))), SceneChangeInvalidation(0));
    EXPECT_EQ(first->UpdateFromMessage(*MakeNode<SectionPlane>(PlaneMessage(1, 0, 0, 2))), changed);
    EXPECT_EQ(first->GetWorldPlane(), Vector4(1, 0, 0, 2));
    EXPECT_EQ(first->TransformChanged(), changed);

    // Activating the second plane displaces the first, with no step to deactivate it.
    EXPECT_EQ(second->Activate(), changed);
    EXPECT_EQ(group->GetSectionPlane(), second.Get());
}

TEST_F(InEffectTest, DetachOfThePlaneInEffectClearsIt)
{
    NodeTable table;
    table[20] = first;
    first->SetAddress(20);
    first->Activate();
    // Detach drops the table entry as well as the tree link. The fixture still holds the plane, so
    // it outlives the call.
    EXPECT_EQ(first->Detach(table), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(group->GetSectionPlane(), nullptr);
    EXPECT_FALSE(table.Contains(20));
    // The second plane was neither in effect nor in the table, so there is nothing to report.
    EXPECT_EQ(second->Detach(table), SceneChangeInvalidation(0));
}

TEST(SectionPlaneActivate, PlaneWithoutParentChangesNothing)
{
    auto plane = MakeNode<SectionPlane>(PlaneMessage(1, 0, 0, 0));
    EXPECT_EQ(plane->Activate(), SceneChangeInvalidation(0));
    EXPECT_EQ(plane->GetSectionPlane(), nullptr);
}

TEST(SectionPlaneUpdate, NodeOfAnotherClassReplacesOnlyAPlaneNotInEffect)
{
    auto group = MakeNode<Group>();
    // The reference is typed as SceneNode and not as SectionPlane, so that it can point at the
    // Group that takes the plane's place.
    NodeRef entry = MakeNode<SectionPlane>(PlaneMessage(1, 0, 0, 0));
    group->AddChild(*entry);
    auto incoming = MakeNode<Group>();
    EXPECT_EQ(entry->UpdateFromMessage(*incoming), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(entry.Get(), incoming.Get());
    EXPECT_EQ(incoming->GetParent(), group.Get());

    // The group's section-plane reference takes planes only: the ring and the tree stay as they were.
    NodeRef active = MakeNode<SectionPlane>(PlaneMessage(0, 1, 0, 0));
    group->AddChild(*active);
    static_cast<SectionPlane&>(*active).Activate();
    auto refused = MakeNode<Group>();
    // Activation made the group hold a reference that cannot take a Group. The throw must come
    // before anything is moved, which the three checks below confirm.
    EXPECT_THROW(active->UpdateFromMessage(*refused), BadCast);
    EXPECT_EQ(static_cast<SceneNode*>(group->GetSectionPlane()), active.Get());
    EXPECT_EQ(active->GetParent(), group.Get());
    EXPECT_EQ(refused->GetParent(), nullptr);
}

} // namespace
