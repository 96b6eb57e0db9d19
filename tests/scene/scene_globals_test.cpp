/*
 * Tests the process-wide state around a scene: root nodes, active camera, commit flag, change
 * word, named timer, invalidation accumulator and render-side hand-shake. Since these outlive a
 * single test, the camera tests restore them in a fixture and the others reset or order their own
 * steps. The scene counts as ready when it is committed and has an active camera. The active
 * camera is held through a counted reference that follows replacements made through other
 * references to the same node.
 */
#include "scene/Camera.h"
#include "scene/InvalidationAccumulator.h"
#include "scene/NamedTimer.h"
#include "scene/NodeTable.h"
#include "scene/RenderSideHandshake.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>

using namespace Orvex;

namespace {

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

// Runs first in this executable: nothing has touched the globals yet.
TEST(SceneGlobals, StartUpState)
{
    EXPECT_EQ(GetGlobalScene().GetAddress(), 0);
    EXPECT_EQ(GetUnattachedRoot().GetAddress(), 1);
    EXPECT_EQ(GetActiveCamera(), nullptr);
    EXPECT_FALSE(IsSceneCommitted());
    EXPECT_FALSE(IsSceneReady());
    EXPECT_TRUE(GetChangeKindWord().IsNone());
}

// Puts the shared globals back after each test so that no camera, flag or change bit leaks into
// the next one.
class ActiveCameraTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ClearActiveCamera();
        SetSceneCommitted(false);
        // Must come after ClearActiveCamera, which itself sets the skip-wait flag.
        SetSkipWait(false);
        ResetChangeKindWord();
    }
};

TEST_F(ActiveCameraTest, SceneIsReadyWhenCommittedWithAnActiveCamera)
{
    auto camera = MakeNode<Camera>(Interface::Camera{});
    SetSceneCommitted(true);
    EXPECT_FALSE(IsSceneReady());
    SetActiveCamera(*camera);
    EXPECT_TRUE(IsSceneReady());
    SetSceneCommitted(false);
    EXPECT_FALSE(IsSceneReady());
}

TEST_F(ActiveCameraTest, MovingTheActiveCamerasRingRestarts)
{
    NodeRef entry = MakeNode<Camera>(Interface::Camera{});
    SetActiveCamera(static_cast<Camera&>(*entry));
    auto successor = MakeNode<Camera>(Interface::Camera{});
    // Replace is called on the test's own reference, yet the active camera follows, because
    // references to one node are linked and move together. The move also has to record a scene
    // change, since the picture is now taken from another camera.
    entry.Replace(successor.Get());
    EXPECT_EQ(GetActiveCamera(), successor.Get());
    EXPECT_TRUE(GetChangeKindWord().IsSceneChanged());
}

TEST_F(ActiveCameraTest, ClearingKeepsACameraTheTableHolds)
{
    int destroyed = 0;
    // Reports its destruction through a counter owned by the test, which shows exactly when the
    // last reference goes away.
    struct CountedCamera : Camera {
        CountedCamera(int& counter) : Camera(Interface::Camera{}), counter(counter) {}
        ~CountedCamera() override { ++counter; }
        int& counter;
    };
    NodeTable table;
    // The temporary reference ends with this statement, leaving the table as the only holder.
    table[4] = MakeNode<CountedCamera>(destroyed);
    SetActiveCamera(static_cast<Camera&>(*table.Find(4)));
    ClearActiveCamera();
    // Clearing drops only the active reference. The table still holds the camera, so it survives.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(GetActiveCamera(), nullptr);
    EXPECT_TRUE(GetSkipWait());

    SetActiveCamera(static_cast<Camera&>(*table.Find(4)));
    table.Clear();
    EXPECT_EQ(destroyed, 0); // the active reference holds it now
    // With the table already empty this drops the last reference, and the camera is destroyed
    // here, once.
    ClearActiveCamera();
    EXPECT_EQ(destroyed, 1);
}

TEST(NamedTimer, ElapsedSecondsHaveMillisecondResolution)
{
    const TimeStamp start = CurrentTimeStamp();
    // 1234500 microseconds are 1234.5 ms. The half millisecond is cut off, giving 1234 ms and
    // therefore 1.234 s rather than 1.2345 s.
    const TimeStamp stop = start + boost::posix_time::microseconds(1234500);
    EXPECT_EQ(ElapsedMilliseconds(start, stop), 1234);
    EXPECT_DOUBLE_EQ(ElapsedSeconds(start, stop), 1.234);
}

TEST(NamedTimer, LogsOnlyANamedTimerAndRecordsTheProcessStart)
{
    std::ostringstream unnamed;
    // Has to run before StartNamedTimer below: a timer without a name writes nothing at all.
    LogNamedTimer(unnamed);
    EXPECT_EQ(unnamed.str(), "");

    StartNamedTimer("Final image");
    EXPECT_TRUE(GetProcessStart().has_value());
    std::ostringstream named;
    LogNamedTimer(named);
    // The elapsed time differs from run to run, so only the prefix and the closing newline are
    // compared. rfind with position 0 matches at the start of the text or not at all.
    EXPECT_EQ(named.str().rfind("Final image: ", 0), 0u) << named.str();
    EXPECT_EQ(named.str().back(), '\n');
}

TEST(InvalidationAccumulator, CollectsDefinedBitsUntilTaken)
{
    InvalidationAccumulator accumulator;
    accumulator.Add(0x01);
    // 0x40 is not a defined change bit and is dropped, so 0x01 and 0x04 leave 0x05.
    accumulator.Add(0x04 | 0x40);
    EXPECT_EQ(accumulator.TakeAll(), SceneChangeInvalidation(0x05));
    // The first TakeAll also emptied the accumulator, so each change is handed out once.
    EXPECT_TRUE(accumulator.TakeAll().IsNone());
    EXPECT_EQ(GetInvalidationAccumulator(), GetInvalidationAccumulator());
}

TEST(RenderSideHandshake, WaiterIsReleasedBySignalOnly)
{
    ResetRenderSide();
    auto waiter = std::async(std::launch::async, [] { WaitForRenderSide(); });
    // A timeout is the expected result here: the waiter must still be blocked while no signal has
    // been given.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    SignalRenderSide();
    EXPECT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // A signal given before the wait is not lost; a reset clears it.
    auto late = std::async(std::launch::async, [] { WaitForRenderSide(); });
    EXPECT_EQ(late.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ResetRenderSide();
    auto again = std::async(std::launch::async, [] { WaitForRenderSide(); });
    EXPECT_EQ(again.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Needed for more than the last check: without it the future's destructor would wait for a
    // thread that never ends.
    SignalRenderSide();
    EXPECT_EQ(again.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

} // namespace
