/*
 * Sends whole scenes as interface messages and checks what they leave behind in the node table,
 * the tree, the globals, the log and the hand-shake with the server. Messages go in either one by
 * one through the fixture's Apply or queued in a ChangeList, which decides how much of the queue
 * each ApplyAll call handles. The scene, active camera, commit flag and hand-shake are shared
 * state, so the order of ClearScene, node messages, Commit and EndOfData matters.
 */
#include "ApplyFixture.h"

#include "interface/commands/LightMessages.h"
#include "scene/Camera.h"
#include "scene/ChangeList.h"
#include "scene/Group.h"
#include "scene/Scene.h"

#include <chrono>
#include <future>

using namespace Orvex;
using namespace SceneTest;

namespace {

using Addresses = std::vector<std::uint32_t>;

// Whether a server waiting for the render side would be released; waits at most briefly and
// leaves the hand-shake as it found it.
bool HandshakeSignalled()
{
    // The wait blocks, so it runs on its own thread and this one only watches the future for up to
    // 200 ms.
    auto waiter = std::async(std::launch::async, [] { WaitForRenderSide(); });
    if (waiter.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready)
        return true;
    // The waiter is still blocked here. It must be let go before returning, because the destructor
    // of a future from std::async waits for its thread and would hang. The reset then removes the
    // signal that was given only for this purpose.
    SignalRenderSide();
    waiter.wait();
    ResetRenderSide();
    return false;
}

// Adds a standard transfer to the apply fixture. Both nodes named by a Parent message are created
// before it, and the camera exists before it is made active.
class SceneFromMessages : public ApplyTest {
protected:
    // Two groups, one inside the other, and a camera, all under the scene root, then the active
    // camera, the commit and the end of the transfer.
    void SendScene()
    {
        Apply(I::ClearScene{});
        Apply(GroupAt(10));
        Apply(GroupAt(11));
        Apply(CameraAt(20));
        Apply(Parent(0, 10));
        Apply(Parent(10, 11));
        Apply(Parent(0, 20));
        Apply(Name(10, "Box"));
        Apply(Name(20, "Main"));
        Apply(At<I::SetActiveCamera>(20));
        Apply(I::Commit{});
        Apply(I::EndOfData{});
    }
};

TEST_F(SceneFromMessages, BuildsTheTableTheTreeAndTheGlobals)
{
    // The change word gathers bits across messages, so it is emptied first and the check on Bits()
    // below sees this transfer alone.
    ResetChangeKindWord();
    SendScene();

    // Addresses 0 and 1 belong to the scene and the unattached root. They are in the table without
    // any message creating them.
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1, 10, 11, 20}));
    EXPECT_EQ(Node(0), &GetGlobalScene());
    EXPECT_EQ(Node(1), &GetUnattachedRoot());

    const auto& rootChildren = GetGlobalScene().GetChildren();
    ASSERT_EQ(rootChildren.size(), 2u);
    EXPECT_EQ(rootChildren[0].Get(), Node(10));
    EXPECT_EQ(rootChildren[1].Get(), Node(20));
    ASSERT_EQ(Node(10)->GetChildren().size(), 1u);
    EXPECT_EQ(Node(10)->GetChildren()[0].Get(), Node(11));
    EXPECT_EQ(Node(11)->GetParent(), Node(10));
    EXPECT_NE(dynamic_cast<Group*>(Node(11)), nullptr);

    EXPECT_EQ(Node(10)->GetName(), "Box");
    EXPECT_EQ(Node(20)->GetName(), "Main");
    EXPECT_EQ(GetActiveCamera(), Node(20));
    EXPECT_TRUE(IsSceneCommitted());
    EXPECT_TRUE(IsSceneReady());
    // ClearScene restarts and discards the GI buffer, the new camera restarts; groups alone put
    // nothing into the rendered lists.
    EXPECT_EQ(Bits(), 0x11);
    EXPECT_EQ(Log().find("ignored"), std::string::npos) << Log();
}

TEST_F(SceneFromMessages, CommitWritesTheSceneReport)
{
    SendScene();
    // The transfer holds no mesh, yet the report says two: the groups at 10 and 11 are counted on
    // the Meshes line.
    EXPECT_NE(Log().find("\n"
                         "Scene Information:\n"
                         "==================\n"
                         "Meshes: 2\n"
                         "Lights: 0\n"
                         "Cameras: 0\n"
                         "Materials: 0\n"
                         "Total Maps: 0\n"
                         "Procedural Maps: 0\n"
                         "Texture Maps: 0\n"
                         "Other Nodes: 0\n"
                         "\n"),
              std::string::npos)
        << Log();
}

TEST_F(SceneFromMessages, EndOfDataReleasesTheServerOnceTheRenderFinishes)
{
    SendScene();
    // EndOfData has been applied by now but does not release the server by itself. It only
    // arranges for the next renderFinished signal to do so.
    EXPECT_FALSE(HandshakeSignalled());
    renderer.renderFinished();
    EXPECT_TRUE(HandshakeSignalled());
}

TEST_F(SceneFromMessages, EachEndOfDataReleasesTheServerOnce)
{
    SendScene();
    renderer.renderFinished();
    // The next connection clears the hand-shake; a later render must not release it again.
    ResetRenderSide();
    renderer.renderFinished();
    EXPECT_FALSE(HandshakeSignalled());
    // The slot connected by EndOfData is gone after it has fired once, so finished renders do not
    // pile up slots. Another EndOfData is needed to connect a new one.
    EXPECT_EQ(renderer.renderFinished.num_slots(), 0u);

    Apply(I::EndOfData{});
    renderer.renderFinished();
    EXPECT_TRUE(HandshakeSignalled());
}

TEST_F(SceneFromMessages, ASecondSceneReplacesTheFirst)
{
    SendScene();
    Apply(I::ClearScene{});
    // ClearScene empties the table down to the two built-in nodes and also resets the active
    // camera and the commit flag, so nothing of the first scene can make the second one look
    // ready.
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1}));
    EXPECT_TRUE(GetGlobalScene().GetChildren().empty());
    EXPECT_EQ(GetActiveCamera(), nullptr);
    EXPECT_FALSE(IsSceneCommitted());

    Apply(GroupAt(30));
    Apply(Parent(0, 30));
    Apply(I::Commit{});
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1, 30}));
    EXPECT_TRUE(IsSceneCommitted());
    // Committed but not ready: this scene names no active camera, and readiness needs both.
    EXPECT_FALSE(IsSceneReady());
    EXPECT_NE(Log().find("Meshes: 1\n"), std::string::npos);
    EXPECT_NE(Log().find("Cameras: -1\n"), std::string::npos);
}

TEST_F(SceneFromMessages, CancelsComeFirstAndASaveEndsItsApplication)
{
    ChangeList list;
    // Takes the message by value and stores it under its own concrete type, so one helper serves
    // every message class used here.
    const auto add = [&list](auto message) { list.Add(std::make_shared<decltype(message)>(std::move(message))); };
    I::SaveImageAs save;
    save.path = L"final.png";
    add(GroupAt(10));
    add(Parent(0, 10));
    add(save);
    add(Name(10, "late"));
    add(I::CancelRender{});

    // The cancel was queued last but is handled first, and this call applies nothing else: node 10
    // does not exist yet.
    list.ApplyAll(table, renderer);
    EXPECT_EQ(renderer.cancels, 1);
    EXPECT_EQ(Node(10), nullptr);

    // The second call runs up to and including the save, then stops. The name message behind it
    // stays queued, so the pending image belongs to the scene as it was when the save was sent.
    list.ApplyAll(table, renderer);
    ASSERT_NE(Node(10), nullptr);
    EXPECT_EQ(Node(10)->GetParent(), &GetGlobalScene());
    EXPECT_TRUE(GetPendingImageSave().pending);
    EXPECT_EQ(Node(10)->GetName(), "");

    // The third call applies what was left behind the save and empties the queue.
    list.ApplyAll(table, renderer);
    EXPECT_EQ(Node(10)->GetName(), "late");
    EXPECT_FALSE(list.HasChanges());
}

TEST_F(SceneFromMessages, AFailingMessageIsDroppedAndTheRestApplied)
{
    ChangeList list;
    I::PointLight light; // no light class is installed
    light.address = 30;
    // The failing light sits between two good messages. The group before it and the parenting
    // after it must both take effect, and the light must leave neither a table entry at 30 nor a
    // message in the queue.
    list.Add(std::make_shared<I::Group>(GroupAt(10)));
    list.Add(std::make_shared<I::PointLight>(light));
    list.Add(std::make_shared<I::SetParent>(Parent(0, 10)));
    list.ApplyAll(table, renderer);
    EXPECT_FALSE(list.HasChanges());
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1, 10}));
    EXPECT_EQ(Node(10)->GetParent(), &GetGlobalScene());
    EXPECT_NE(Log().find("Message of type 7 dropped: "), std::string::npos);
}

} // namespace
