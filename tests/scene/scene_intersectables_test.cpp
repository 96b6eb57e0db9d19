/*
 * Tests the scene's flat list of intersectable objects, which runs beside the node tree and feeds
 * bounds, ray tests and KD-tree building. SetParent, RemoveNode, ReplaceNode and Clear keep the
 * list in step with the tree, and Update then refreshes the bounds that rays are checked against
 * first. PrepareScene prepares the listed objects and builds the tree only when the scene is
 * committed and has an active camera. Later changes to the list drop that tree again.
 */
#include "IntersectableDouble.h"

#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "scene/Camera.h"
#include "scene/NodeTable.h"
#include "scene/KDTreeBuildProgress.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvex;
using SceneTest::IntersectableGroup;
using SceneTest::IntersectableNode;

namespace {

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

// Gives each test its own scene and unattached root, entered at addresses 0 and 1 as in the global
// table. Only the KD-tree test touches the process-wide globals.
class SceneListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table[0] = scene;
        root->SetAddress(1);
        table[1] = root;
    }

    // Registers a node under its address and returns a plain reference. That stays valid after the
    // handle passed in is gone, because the table entry holds the node until it is removed or
    // replaced.
    template <class T>
    T& Enter(std::int32_t address, updateable_ptr<T, SceneNode> node)
    {
        node->SetAddress(address);
        table[address] = node;
        return *node;
    }

    const std::vector<Intersectable*>& List() const { return scene->GetIntersectables(); }

    NodeTable table;
    updateable_ptr<Scene, SceneNode> scene = MakeNode<Scene>();
    NodeRef root = MakeNode<SceneNode>();
};

TEST_F(SceneListTest, TheDirectParentDecidesWhetherANodeIsListed)
{
    const SceneChangeInvalidation changed = SceneChangeInvalidation::SceneChanged;
    IntersectableGroup& mesh = Enter(10, MakeNode<IntersectableGroup>());
    Group& parked = Enter(11, MakeNode<Group>());

    // The result tells the caller whether the rendered list changed. Entering the list from no
    // parent and leaving it for the unattached root both count as a scene change.
    EXPECT_EQ(scene->SetParent(*scene, mesh), changed);
    EXPECT_EQ(List(), std::vector<Intersectable*>{&mesh});
    EXPECT_EQ(scene->SetParent(*root, mesh), changed);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(scene->SetParent(*scene, mesh), changed);
    EXPECT_EQ(List().size(), 1u);

    // Under a node that is itself parked below the unattached root, it still counts as rendered.
    scene->SetParent(*root, parked);
    // The mesh moves from one listed position to another, since only the direct parent is compared
    // with the unattached root. The list is unchanged and so the answer carries no bits.
    EXPECT_EQ(scene->SetParent(parked, mesh), SceneChangeInvalidation(0));
    EXPECT_EQ(List().size(), 1u);
    EXPECT_EQ(scene->SetParent(*scene, parked), SceneChangeInvalidation(0)); // not intersectable
}

TEST_F(SceneListTest, DeletingAGroupRemovesItsDescendantsFromTheList)
{
    Group& group = Enter(10, MakeNode<Group>());
    IntersectableGroup& a = Enter(11, MakeNode<IntersectableGroup>());
    IntersectableGroup& b = Enter(12, MakeNode<IntersectableGroup>());
    IntersectableGroup& other = Enter(13, MakeNode<IntersectableGroup>());
    scene->SetParent(*scene, group);
    scene->SetParent(group, a);
    // b hangs below an intersectable rather than directly below the group, so the removal has to
    // search the whole subtree.
    scene->SetParent(a, b);
    scene->SetParent(*scene, other);

    // Takes 10, 11 and 12 out of the table, leaving three of six entries: the scene, the root and
    // 13.
    EXPECT_EQ(scene->RemoveNode(group, table), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(List(), std::vector<Intersectable*>{&other});
    EXPECT_EQ(table.Size(), 3u);
}

TEST_F(SceneListTest, ASubstitutedIntersectableKeepsItsPlaceInTheList)
{
    IntersectableGroup& first = Enter(10, MakeNode<IntersectableGroup>());
    Enter(11, MakeNode<IntersectableGroup>());
    IntersectableGroup& third = Enter(12, MakeNode<IntersectableGroup>());
    // The list follows the order of parenting, which gives the middle node a neighbour on each
    // side and makes its position checkable.
    for (std::int32_t address : {10, 11, 12})
        scene->SetParent(*scene, *table.Find(address));

    // Not a geometry node, so the group hands over its place.
    auto incoming = MakeNode<IntersectableNode>();
    // The incoming object takes over slot 1 instead of being removed and appended at the end.
    EXPECT_EQ(scene->ReplaceNode(*table.Find(11), *incoming), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(List(), (std::vector<Intersectable*>{&first, incoming.Get(), &third}));

    auto camera = MakeNode<Camera>(Interface::Camera{});
    // A camera is not intersectable, so it cannot take over slot 0. The entry is removed and the
    // others move up.
    scene->ReplaceNode(*table.Find(10), *camera);
    EXPECT_EQ(List(), (std::vector<Intersectable*>{incoming.Get(), &third}));

    // Updated in place: the list stays as it is.
    auto same = MakeNode<IntersectableGroup>();
    // Both nodes have the same class, so the existing one takes over the message's values and
    // stays in the tree. The pointer in the list is therefore still the right one.
    EXPECT_EQ(scene->ReplaceNode(third, *same), SceneChangeInvalidation(0));
    EXPECT_EQ(List(), (std::vector<Intersectable*>{incoming.Get(), &third}));
}

TEST_F(SceneListTest, BoundsCoverTheListedObjectsInWorldSpace)
{
    // Both boxes are unit cubes in local space, so a difference in the scene bounds can only come
    // from the transform and the shadow flag.
    IntersectableGroup& near = Enter(10, MakeNode<IntersectableGroup>(BoundingBox{{0, 0, 0}, {1, 1, 1}}));
    IntersectableGroup& far =
        Enter(11, MakeNode<IntersectableGroup>(BoundingBox{{0, 0, 0}, {1, 1, 1}}, /*castsShadows=*/false));
    scene->SetParent(*scene, near);
    scene->SetParent(*scene, far);
    Interface::Transform4x3 t;
    // Scales by 2 and then moves 10 along x: the corner (1, 1, 1) becomes (2, 2, 2) and then (12,
    // 2, 2), which is the maximum expected below.
    t.rows = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {10, 0, 0}}};
    far.SetLocalTransform(t);

    EXPECT_TRUE(scene->Update());
    EXPECT_EQ(scene->GetBounds().min, Point(0, 0, 0));
    EXPECT_EQ(scene->GetBounds().max, Point(12, 2, 2));
    // The far object casts no shadows and is left out here, so only the near cube's corner
    // remains.
    EXPECT_EQ(scene->GetShadowCasterBounds().max, Point(1, 1, 1));
    EXPECT_FALSE(scene->Update()); // nothing changed since
}

TEST_F(SceneListTest, RaysAreTestedOnlyInsideTheSceneBounds)
{
    IntersectableGroup& a = Enter(10, MakeNode<IntersectableGroup>());
    IntersectableGroup& b = Enter(11, MakeNode<IntersectableGroup>());
    PrimaryEyeRay ray({0, -5, 0}, {0, 1, 0});
    EXPECT_FALSE(scene->Intersect(ray)); // empty scene

    scene->SetParent(*scene, a);
    scene->SetParent(*scene, b);
    scene->Update();
    // Passes at z = 3, outside the scene bounds, so it is turned away before any object is asked
    // and both counters stay at 0.
    PrimaryEyeRay miss({0, -5, 3}, {0, 1, 0});
    EXPECT_FALSE(scene->Intersect(miss));
    EXPECT_EQ(a.rays + b.rays, 0);

    a.hits = true;
    // Sets values that are easy to recognise. The scene test must hand the ray back with the same
    // segment, even though it works with the scene bounds in between.
    ray.segmentEntry = 0.25f;
    ray.segmentExit = 8.0f;
    EXPECT_TRUE(scene->Intersect(ray));
    EXPECT_EQ(a.rays, 1);
    EXPECT_EQ(b.rays, 1); // no early exit
    EXPECT_EQ(ray.hitObject, static_cast<Intersectable*>(&a));
    EXPECT_EQ(ray.segmentEntry, 0.25f);
    EXPECT_EQ(ray.segmentExit, 8.0f);
}

TEST_F(SceneListTest, PacketsAreTestedAgainstEveryObject)
{
    IntersectableGroup& a = Enter(10, MakeNode<IntersectableGroup>());
    IntersectableGroup& b = Enter(11, MakeNode<IntersectableGroup>());
    scene->SetParent(*scene, a);
    scene->SetParent(*scene, b);
    scene->Update();
    // Each object reports one lane: a lane 0 and b lane 2. The scene joins them into bits 0 and 2,
    // which is 0b0101.
    a.packetHits = Mask4{~0u, 0, 0, 0};
    b.packetHits = Mask4{0, 0, ~0u, 0};

    // Three of the rays cross the scene bounds and r3 passes far outside at z = 9. One lane inside
    // is enough for the packet to reach the objects.
    PrimaryEyeRay r0({0, -5, 0}, {0, 1, 0}), r1({0, -5, 0.5f}, {0, 1, 0}), r2({0.5f, -5, 0}, {0, 1, 0}),
        r3({0, -5, 9}, {0, 1, 0});
    RayPacket4 packet(&r0, &r1, &r2, &r3, false);
    packet.Load();
    EXPECT_EQ(scene->IntersectPacket(packet), 0b0101u);
    EXPECT_EQ(a.packets, 1);
    EXPECT_EQ(b.packets, 1);

    // The same ray fills all four lanes and misses the bounds, so the packet is rejected as a
    // whole and the counter of a stays at 1.
    PrimaryEyeRay m0({0, -5, 5}, {0, 1, 0});
    RayPacket4 misses(&m0, &m0, &m0, &m0, false);
    misses.Load();
    EXPECT_EQ(scene->IntersectPacket(misses), 0u);
    EXPECT_EQ(a.packets, 1);
}

TEST_F(SceneListTest, DumpWritesTheTreeThenTheIntersectables)
{
    IntersectableGroup& mesh = Enter(10, MakeNode<IntersectableGroup>());
    mesh.SetName("Box");
    scene->SetParent(*scene, mesh);
    std::ostringstream out;
    scene->Dump(out);
    // The mesh appears twice: indented below the scene as a tree node, then once more as a list
    // entry. Addresses are written as eight hex digits, so 10 is 0x0000000a.
    EXPECT_EQ(out.str(), "SceneNode ID: 0x00000000\n"
                         "  SceneNode ID: 0x0000000a (Box)\n"
                         "Intersectable: SceneNode ID: 0x0000000a (Box)\n");
}

// Keeps the progress calls as text in one sequence, so a single comparison covers their number,
// order and total.
class ProgressRecorder : public KDTreeBuildProgress {
public:
    void Begin(std::uint64_t total) override { events.push_back("begin " + std::to_string(total)); }
    void Finish() override { events.push_back("finish"); }
    std::vector<std::string> events;
};

TEST_F(SceneListTest, PreparationBuildsTheKDTreeOnlyForAReadyScene)
{
    IntersectableGroup& listed = Enter(10, MakeNode<IntersectableGroup>());
    IntersectableGroup& parked = Enter(11, MakeNode<IntersectableGroup>());
    scene->SetParent(*scene, listed);
    scene->SetParent(*root, parked);
    scene->Update();
    ProgressRecorder progress;
    // Registers a plain pointer to a local object in a global, which is why it has to be cleared
    // before the test ends.
    SetKDTreeBuildProgress(&progress);

    // Preparation of the objects does not depend on readiness, only the tree does. The parked mesh
    // is not in the list and is passed over, which also makes the announced total 1.
    PrepareScene(*scene); // not committed, no camera
    EXPECT_EQ(listed.prepared, 1);
    EXPECT_EQ(parked.prepared, 0);
    EXPECT_EQ(scene->GetKDTree(), nullptr);
    EXPECT_EQ(progress.events, (std::vector<std::string>{"begin 1", "finish"}));

    Interface::Camera message;
    message.address = 20;
    auto camera = MakeNode<Camera>(message);
    SetActiveCamera(*camera);
    SetSceneCommitted(true);
    // Both conditions for readiness are now met, so this second call builds the tree.
    PrepareScene(*scene);
    ASSERT_NE(scene->GetKDTree(), nullptr);

    // Rays now go through the tree to the object they meet.
    listed.hits = true;
    PrimaryEyeRay ray({0, -5, 0}, {0, 1, 0});
    EXPECT_TRUE(scene->Intersect(ray));
    EXPECT_EQ(ray.hitObject, static_cast<Intersectable*>(&listed));

    // The tree indexes the list as it was: any change below the scene drops it.
    scene->SetParent(*scene, parked);
    EXPECT_EQ(scene->GetKDTree(), nullptr);

    // The recorder dies with this test, and a pointer left behind would dangle. The commit flag
    // and the camera are global too and would make later scenes look ready.
    SetKDTreeBuildProgress(nullptr);
    SetSceneCommitted(false);
    ClearActiveCamera();
}

TEST_F(SceneListTest, ClearEmptiesTheList)
{
    IntersectableGroup& mesh = Enter(10, MakeNode<IntersectableGroup>());
    scene->SetParent(*scene, mesh);
    scene->Clear();
    EXPECT_TRUE(List().empty());
}

} // namespace
