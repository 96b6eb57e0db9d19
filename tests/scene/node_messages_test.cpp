/*
 * Applies messages that create, replace or delete nodes, and some that must be dropped, then reads
 * the results from the node table, the scene tree, the statistics, the change bits and the log.
 * Planes are built by a maker that the fixture holds for the length of each test; single tests add
 * further makers that throw. Setup messages leave bits behind, so tests reset the change word just
 * before the message they are about.
 */
#include "ApplyFixture.h"
#include "NodeDoubles.h"

#include "interface/ProtocolErrors.h"
#include "interface/commands/MapMessages.h"
#include "interface/commands/ReplyMessages.h"
#include "interface/commands/LightMessages.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/Scene.h"
#include "scene/SceneStatistics.h"

#include <new>
#include <stdexcept>

using namespace Orvex;
using namespace SceneTest;

namespace {

using Addresses = std::vector<std::uint32_t>;

// Plane messages stand for every node class of a later layer: they arrive through the maker.
int planesDestroyed = 0;

// Ignores both arguments and builds a new node on each call. A plane sent twice therefore produces
// a second node, and the counter shows whether that one was thrown away.
updateable_ptr<SceneNode, SceneNode> MakeLayerPlane(const I::Plane&, const NodeTable&)
{
    return MakeNode<LayerGeometry>(&planesDestroyed);
}

I::Plane PlaneAt(std::int32_t address)
{
    I::Plane message;
    message.address = address;
    return message;
}

class NodeMessages : public ApplyTest {
protected:
    // The counter is shared by the tests of this file, so it starts again at zero here; otherwise
    // planes destroyed in an earlier test would be counted in the next.
    NodeMessages() { planesDestroyed = 0; }

    ScopedMaker<I::Plane> planes{&MakeLayerPlane};
};

TEST_F(NodeMessages, ANewAddressEntersTheTableWithoutABit)
{
    Apply(GroupAt(10));
    Apply(PlaneAt(11));
    // Addresses 0 and 1 are present before any message is applied; 0 is the global scene, which
    // later tests use as a parent.
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1, 10, 11}));
    EXPECT_EQ(Node(10)->GetAddress(), 10);
    EXPECT_EQ(Node(11)->GetAddress(), 11);
    EXPECT_NE(dynamic_cast<LayerGeometry*>(Node(11)), nullptr);
    // Not rendered until it is parented under the scene root.
    EXPECT_EQ(Node(10)->GetParent(), nullptr);
    EXPECT_EQ(Bits(), 0);
    EXPECT_EQ(GetSceneStatistics().GetMeshes(), 2);
}

TEST_F(NodeMessages, AnIdenticalNodeReSentChangesNothing)
{
    Apply(PlaneAt(10));
    SceneNode* const original = Node(10);
    RecordingOwner owner;
    // Joins the node's references with an owner that records announcements. Its empty call list
    // below shows that nobody was told of the re-sent plane.
    const SceneNodeRef<SceneNode> holder(original, &owner);

    Apply(PlaneAt(10));
    EXPECT_EQ(Node(10), original);
    EXPECT_EQ(planesDestroyed, 1); // the re-sent one
    EXPECT_EQ(Bits(), 0);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(GetSceneStatistics().GetMeshes(), 1); // known addresses are not counted again
}

// Unlike an identical plane, a re-sent group does announce itself: the node stays the same object,
// its flag returns to false, and holders are called with the same node as old and new.
TEST_F(NodeMessages, AReSentGroupResetsTheDoubleSidedFlagAndTellsEveryHolder)
{
    Apply(GroupAt(10));
    Apply(Parent(0, 10));
    Apply(At<I::SetDoubleSided>(10, true));
    auto* const group = static_cast<Group*>(Node(10));
    RecordingOwner owner;
    const SceneNodeRef<SceneNode> holder(group, &owner);
    // The setup leaves the scene out of date and bits in the change word. Both are cleared here so
    // that the checks at the end can only be met by the second group message.
    GetGlobalScene().Update();
    ResetChangeKindWord();

    Apply(GroupAt(10));
    EXPECT_EQ(Node(10), group);
    EXPECT_FALSE(group->GetDoubleSided());
    EXPECT_EQ(Bits(), 0x01);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].first, group);
    EXPECT_EQ(owner.calls[0].second, group);
    EXPECT_FALSE(GetGlobalScene().IsUpToDate()); // the parent heard of it too
}

TEST_F(NodeMessages, ANodeOfAnotherClassTakesThePlaceOfTheOld)
{
    Apply(GroupAt(10));
    Apply(GroupAt(11));
    Apply(GroupAt(12));
    Apply(GroupAt(13));
    // 13 is parented before 10, so 10 has index 1 among the root's children, and the camera has to
    // turn up at that index.
    Apply(Parent(0, 13));
    Apply(Parent(0, 10));
    Apply(Parent(10, 11));
    Apply(Parent(10, 12));
    Apply(Name(10, "Rig"));
    ResetChangeKindWord();

    Apply(CameraAt(10));
    auto* const camera = dynamic_cast<Camera*>(Node(10));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetAddress(), 10);
    EXPECT_EQ(camera->GetName(), "Rig");
    EXPECT_EQ(camera->GetParent(), &GetGlobalScene());
    const auto& siblings = GetGlobalScene().GetChildren();
    ASSERT_EQ(siblings.size(), 2u);
    EXPECT_EQ(siblings[1].Get(), camera); // in the old node's place
    ASSERT_EQ(camera->GetChildren().size(), 2u);
    EXPECT_EQ(camera->GetChildren()[0].Get(), Node(11));
    EXPECT_EQ(camera->GetChildren()[1].Get(), Node(12));
    EXPECT_EQ(Node(11)->GetParent(), camera);
    EXPECT_EQ(Bits(), 0x01);
    EXPECT_EQ(GetSceneStatistics().GetMeshes(), 4); // replaced, not newly addressed
}

// The active-camera reference also points to node 20, so replacing the node would have to move
// that reference to a group. The refusal stops the whole substitution: table, active camera and
// change bits stay as they were.
TEST_F(NodeMessages, ASubstitutionThatAReferenceRefusesIsDropped)
{
    Apply(CameraAt(20));
    Apply(At<I::SetActiveCamera>(20));
    SceneNode* const camera = Node(20);
    ResetChangeKindWord();

    Apply(GroupAt(20)); // the active-camera reference takes cameras only
    EXPECT_NE(Log().find("Message of type 5 dropped: bad cast\n"), std::string::npos) << Log();
    EXPECT_EQ(Node(20), camera);
    EXPECT_EQ(GetActiveCamera(), camera);
    EXPECT_EQ(Bits(), 0);
}

// No point light maker is installed, so the message fails before its address reaches the table.
TEST_F(NodeMessages, AMessageWithoutAMakerIsDropped)
{
    I::PointLight light;
    light.address = 30;
    Apply(light);
    EXPECT_NE(Log().find("Message of type 7 dropped: No node class is installed for message type 7\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1}));
}

// The text of the maker's exception ends up in the log after "dropped:". Address 10 already holds
// a group, which shows that a failed build does not disturb the node it was meant to replace.
TEST_F(NodeMessages, AFailingMakerLeavesEverythingAsItWas)
{
    const ScopedMaker<I::DuplicatePolygonMesh> failing(
        [](const I::DuplicatePolygonMesh&, const NodeTable&) -> updateable_ptr<SceneNode, SceneNode> {
            throw std::logic_error("No such scene node");
        });
    Apply(GroupAt(10));
    I::DuplicatePolygonMesh duplicate;
    duplicate.address = 10;
    duplicate.source = 99;
    Apply(duplicate);
    EXPECT_NE(Log().find("Message of type 1 dropped: No such scene node\n"), std::string::npos) << Log();
    EXPECT_NE(dynamic_cast<Group*>(Node(10)), nullptr);
    EXPECT_EQ(Bits(), 0);
}

// Apply turns a maker's logic_error into a log line, but lets bad_alloc through to the caller. The
// message can stay at its defaults because the maker throws whatever it holds.
TEST_F(NodeMessages, RunningOutOfMemoryIsNotDropped)
{
    const ScopedMaker<I::DuplicatePolygonMesh> exhausted(
        [](const I::DuplicatePolygonMesh&, const NodeTable&) -> updateable_ptr<SceneNode, SceneNode> {
            throw std::bad_alloc();
        });
    EXPECT_THROW(Apply(I::DuplicatePolygonMesh{}), std::bad_alloc);
}

TEST_F(NodeMessages, AGradientRampGivesItsAddressANodeWithoutBehaviour)
{
    I::Maps::GradientRamp ramp;
    ramp.address = 40;
    Apply(ramp);
    ASSERT_NE(Node(40), nullptr);
    EXPECT_EQ(GetSceneStatistics().GetOtherNodes(), 1);
    // Re-sent, it takes nothing over.
    SceneNode* const node = Node(40);
    Apply(ramp);
    EXPECT_EQ(Node(40), node);
    EXPECT_EQ(Bits(), 0);
}

// The message names only 10, yet 11 and 12 go too because they hang below it in the chain 10, 11,
// 12. Node 13 is a sibling of 10 and stays.
TEST_F(NodeMessages, DeleteNodeRemovesTheWholeSubtree)
{
    for (const std::int32_t address : {10, 11, 12, 13})
        Apply(GroupAt(address));
    Apply(Parent(0, 10));
    Apply(Parent(10, 11));
    Apply(Parent(11, 12));
    Apply(Parent(0, 13));

    Apply(At<I::DeleteNode>(10));
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1, 13}));
    ASSERT_EQ(GetGlobalScene().GetChildren().size(), 1u);
    EXPECT_EQ(GetGlobalScene().GetChildren()[0].Get(), Node(13));
}

TEST_F(NodeMessages, DeletingAnUnknownAddressDoesNothing)
{
    Apply(GroupAt(10));
    Apply(At<I::DeleteNode>(77));
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1, 10}));
    EXPECT_EQ(Bits(), 0);
}

// Commit messages serve as carriers with their type index overwritten. That the scene is still
// uncommitted at the end shows that dispatch follows the index and not the C++ class of the
// message.
TEST_F(NodeMessages, InvalidTypeIndicesAreDropped)
{
    struct Case {
        std::int32_t index;
        const char* line;
    };
    const Case cases[] = {
        {0, "Message of type 0 dropped: Subclassable::apply() called on invalid Subclassable\n"},
        {20, "Message of type 20 dropped: Subclassable::apply called on invalid Subclassable\n"},
        {65, "Message of type 65 dropped: Subclassable::apply called on invalid Subclassable\n"},
        {-1, "Message of type -1 dropped: Subclassable::apply called on invalid Subclassable\n"},
    };
    for (const Case& c : cases) {
        I::Commit message;
        message.typeIndex = c.index;
        // The log keeps growing over the cases, so only the text added by this message is
        // compared. An exact match also rules out a second line.
        const std::size_t logged = Log().size();
        Apply(message);
        EXPECT_EQ(Log().substr(logged), c.line);
    }
    EXPECT_FALSE(IsSceneCommitted());
}

// Replies are accepted without touching the table or the change bits.
TEST_F(NodeMessages, RepliesDoNothing)
{
    Apply(I::Result{});
    Apply(I::StatusMessage{});
    EXPECT_EQ(Bits(), 0);
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1}));
}

} // namespace
