/*
 * Drives a render thread through lists of scene messages and judges it mostly by the text it logs:
 * state changes, status texts, signals and, on lines starting with "~", calls made on the region.
 * A typical test adjusts the render settings or the region, starts the thread, sends a list, waits
 * for a log line and then checks the order or number of others. The thread runs beside the test,
 * so a wait or a join has to come before the checks; short sleeps serve where the point is that
 * nothing more happens. Some tests queue their messages before Start, so that the first cycle
 * finds them all waiting.
 */
#include "RenderThreadHarness.h"

#include "interface/commands/LightMessages.h"
#include "interface/commands/OptionMessages.h"

#include <future>
#include <random>

namespace RenderTest {
namespace {

TEST_F(RenderThreadTest, StartsInLoadingAndSleepsWithoutAScene)
{
    thread.Start();
    ASSERT_TRUE(WaitFor("status: Loading scene...\n"));
    // Gives a thread that wrongly went on time to show it, before the checks that nothing was
    // traced.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(Consecutive(Log(), {"Entering state Running", "Entering state LoadingScene", "status: Loading scene..."}));
    EXPECT_EQ(Count("Rendering state reset, an image save may have been missed."), 0u);
    EXPECT_EQ(region->totalPasses, 0);
    thread.RequestExit();
    ASSERT_TRUE(thread.Join(5s));
    EXPECT_TRUE(InOrder(Log(), {"Left state LoadingScene", "Left state Running"}));
    // An exit asked for from outside does not count as the loop ending by itself; only a save that
    // asks to exit raises this to 1, as ASaveThatAsksToExitEndsTheLoopOnce checks.
    EXPECT_EQ(loopEnded, 0);
}

// The scene is committed but has no camera, so its changes are applied and its elements are
// processed, yet ProcessRegion is not entered.
TEST_F(RenderThreadTest, ASceneWithoutACameraStaysLoadingAndReportsItsElements)
{
    thread.Start();
    Send({Make<I::ClearScene>(), Make<I::Commit>()});
    ASSERT_TRUE(WaitFor("scene elements.\n"));
    const std::string text = LogFrom("status: Applying scene changes...");
    EXPECT_TRUE(InOrder(text, {"signal: render started", "status: Processing 0 scene elements\n",
                               "status: Processing 0 scene elements.\n"}));
    EXPECT_EQ(Count("Entering state ProcessRegion"), 0u);
}

TEST_F(RenderThreadTest, TiledBucketsRunRowByRowWithTheirProgressRanges)
{
    // With buckets 128 pixels wide and high, 300 x 200 gives three columns and two rows. The last
    // column is cut to 44 pixels (256 to 300) and the last row to 72 (128 to 200), so both clipped
    // edges are covered.
    I::ImageOptions image;
    image.width = 300;
    image.height = 200;
    Orvex::RenderSettings& settings = Orvex::GetRenderSettings();
    settings.SetImageOptions(image);
    I::TraceOptions trace;
    trace.tiled = true;
    settings.SetTraceOptions(trace);

    // The percent range of each region, as the view computes it at the region's start and end.
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    // At each region's end the listener sets the region's own fraction to 0 and then to 1, which
    // yields the two ends of its share of the whole percentage. The real fraction is put back
    // afterwards so that the probe leaves the progress as it found it.
    auto percents = thread.ConnectFullyTraced([&] {
        Orvex::ProgressReporter& progress = region->progress;
        const float fraction = progress.GetFraction();
        progress.SetFraction(0.0f);
        const std::int32_t start = thread.ProgressPercent();
        progress.SetFraction(1.0f);
        ranges.emplace_back(start, thread.ProgressPercent());
        progress.SetFraction(fraction);
    });
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("End rendering mark"));
    std::this_thread::sleep_for(50ms);

    const std::string text = Log();
    std::vector<std::string> regions;
    for (const char* const corners : {"x:0 y:0\nMaxPosPixel::Position x:128 y:128", "x:128 y:0\nMaxPosPixel::Position x:256 y:128",
                                      "x:256 y:0\nMaxPosPixel::Position x:300 y:128", "x:0 y:128\nMaxPosPixel::Position x:128 y:200",
                                      "x:128 y:128\nMaxPosPixel::Position x:256 y:200", "x:256 y:128\nMaxPosPixel::Position x:300 y:200"})
        regions.push_back(std::string("region: Pixel::Region\nMinPos Pixel::Position ") + corners + "\n\n");
    // Row by row means that x advances first: the bucket at 256,0 comes before the one at 0,128.
    EXPECT_TRUE(InOrder(text, regions));
    EXPECT_EQ(Count("region: "), 6u);
    // The display is cleared once for the whole image, not once for each of the six buckets.
    EXPECT_EQ(Count("~ ClearDisplay"), 1u);
    EXPECT_EQ(Count("End rendering mark"), 1u);
    // Region i of 6 covers i * 100 / 6 to (i + 1) * 100 / 6, cut to whole percents: 100 / 6 =
    // 16.67 shows as 16 and 500 / 6 = 83.33 as 83. Each range starts where the one before ended,
    // so the shown value does not jump back between buckets.
    EXPECT_EQ(ranges, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                          {0, 16}, {16, 33}, {33, 50}, {50, 66}, {66, 83}, {83, 100}}));
}

TEST_F(RenderThreadTest, ARegionWithoutBucketsReportsNoneAndThenAll)
{
    // Minimum and maximum are the same corner, so the region holds no pixel and yields no bucket.
    // A percentage computed over the number of buckets has nothing to divide by here.
    Orvex::GetRenderSettings().SetRequestedRegion(Orvex::Pixel::Region(5, 5, 5, 5));
    // The percent the view shows beside each status text.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::int32_t>> shown;
    auto percents = thread.ConnectStatusText([&](const std::wstring& text) {
        // The listener may run on another thread than the test body, so both take this mutex
        // before they touch the list.
        const std::lock_guard lock(mutex);
        shown.emplace_back(Orvex::ToUtf8(text), thread.ProgressPercent());
    });
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("status: Finished rendering."));
    // Every listener has heard every text once the thread has ended.
    thread.RequestExit();
    ASSERT_TRUE(thread.Join(5s));
    EXPECT_EQ(region->totalPasses, 0);
    const std::lock_guard lock(mutex);
    // Finds the percentage at the first showing of a text. A text that was never shown adds a
    // failure naming it, and the -1 returned then also misses the expected value.
    const auto at = [&](const std::string& text) {
        for (const auto& [said, percent] : shown)
            if (said == text)
                return percent;
        ADD_FAILURE() << "no status \"" << text << "\"";
        return -1;
    };
    EXPECT_EQ(at("Clearing framebuffer..."), 0);
    EXPECT_EQ(at("Setting framebuffer size... done"), 0);
    EXPECT_EQ(at("Finished rendering."), 100);
    // Covers the texts not named above as well: with no buckets, no status may come with a
    // percentage outside 0 to 100.
    for (const auto& [said, percent] : shown) {
        EXPECT_GE(percent, 0) << said;
        EXPECT_LE(percent, 100) << said;
    }
}

TEST_F(RenderThreadTest, WithoutTilingTheImageIsOneRegion)
{
    I::TraceOptions trace;
    trace.tiled = false;
    Orvex::GetRenderSettings().SetTraceOptions(trace);
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("End rendering mark"));
    EXPECT_EQ(Count("region: "), 1u);
    // The expected region is the full 720 x 405 image, the size used when the test sets no image
    // options. Samples are distributed for that size before sampling restarts.
    EXPECT_TRUE(InOrder(Log(), {"MinPos Pixel::Position x:0 y:0\nMaxPosPixel::Position x:720 y:405\n", "Started Region",
                                "~ DistributeSamples 720x405", "~ RestartSampling"}));
    // Unlike the tiled run, which clears the display once, a single region starts without a clear.
    EXPECT_EQ(Count("~ ClearDisplay"), 0u);
}

TEST_F(RenderThreadTest, ABucketsLastPassMovesToTheNextBucketWithinOneContinue)
{
    I::TraceOptions trace;
    trace.tiled = true;
    Orvex::GetRenderSettings().SetTraceOptions(trace);
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("status: Finished rendering."));
    const std::string text = LogFrom("~ TracePass");
    // The states from TracingRays to the next region are written as one string, so no other log
    // line may come between them. That is how the test shows that the step to the next bucket
    // happens without a pause or another status text.
    EXPECT_TRUE(InOrder(text, {"status: Tracing rays...", "~ UpdateDisplay", "Left state TracingRays\nEntering state FullyTraced\n"
                               "signal: fully traced\nLeft state FullyTraced\nLeft state ProcessRegion\nEntering state ProcessRegion\n"
                               "region: ",
                               "Started Region", "Entering state TracingRays"}));
    // The finish step: after the last bucket, in this order.
    EXPECT_TRUE(InOrder(LogFrom("region: Pixel::Region\nMinPos Pixel::Position x:640 y:384"),
                        {"signal: fully traced", "signal: render finished", "RenderTime: ", "End rendering mark",
                         "status: Finished rendering."}));
}

// Zero passes per region keeps the region from finishing, so the new camera arrives while rays are
// still being traced.
TEST_F(RenderThreadTest, ANewSceneWhileTracingRestartsFromLoading)
{
    region->passesPerRegion = 0;
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("Entering state TracingRays"));
    Send({At<I::Camera>(21), Parent(0, 21), At<I::SetActiveCamera>(21)});
    // The first such line comes from the start of the thread, so only the second one proves the
    // restart.
    ASSERT_TRUE(WaitForCount("status: Loading scene...\n", 2));
    // Both inner states are left before the framebuffer is cleared and the samples are deleted,
    // and the machine enters Running again only after that. One joined string leaves no room for
    // other lines in between.
    EXPECT_TRUE(InOrder(LogFrom("Entering state TracingRays"),
                        {"Left state TracingRays\nLeft state ProcessRegion\nLeft state Running\n"
                         "status: Clearing framebuffer...\n~ DeleteSamples\nstatus: Clearing framebuffer...done\n"
                         "Entering state Running\nEntering state LoadingScene\nstatus: Loading scene...\n"}));
}

TEST_F(RenderThreadTest, AnExitWhileTracingLeavesEveryState)
{
    region->passesPerRegion = 0;
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("Entering state TracingRays"));
    thread.RequestExit();
    ASSERT_TRUE(thread.Join(5s));
    // The states are left from the innermost outwards, with the region still unfinished.
    EXPECT_TRUE(Consecutive(LogFrom("Entering state TracingRays"),
                            {"Left state TracingRays", "Left state ProcessRegion", "Left state Running"}));
    EXPECT_EQ(loopEnded, 0);
}

TEST_F(RenderThreadTest, TheExitCycleStillAppliesTheChangesAndDrainsTheEvents)
{
    // Everything is waiting before the thread's first cycle, the exit request included.
    const auto filter = std::make_shared<Orvex::BoxFilter>(2.0f, 2.0f);
    // The EndOfData gives the waiter below something to be released by, although no render will
    // take place.
    Send(RenderableScene() + Messages{Make<I::EndOfData>()});
    thread.SetFilter(filter);
    thread.RequestExit();
    auto released = std::async(std::launch::async, [] { Orvex::WaitForRenderSide(); });
    thread.Start();
    ASSERT_TRUE(thread.Join(5s));
    EXPECT_TRUE(InOrder(Log(), {"Left state Running", "status: Applying scene changes...\n",
                                "status: Committing scene changes... done\n"}));
    // The exit stops the states but not the pass over the changes: the scene is applied in full
    // and ready, while no region was started.
    EXPECT_TRUE(Orvex::IsSceneReady());
    EXPECT_EQ(Count("Entering state ProcessRegion"), 0u);
    // The terminated machine dropped the filter event; the queue holds it no longer.
    EXPECT_EQ(filter.use_count(), 1);
    EXPECT_EQ(Count("~ SetFilter"), 0u);
    // The EndOfData applied on the way out can never see its render finish: its sender goes.
    EXPECT_EQ(released.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(loopEnded, 0);
}

// The destructor runs on a thread of its own so that a hang becomes a failure after ten seconds
// instead of blocking the whole run.
TEST_F(RenderThreadTest, DestroyingARunningThreadAsksItToExitFirst)
{
    // Nobody asks this one to exit: its destructor must, or it joins for ever.
    auto rendering = std::make_shared<std::unique_ptr<RenderThread>>(
        std::make_unique<RenderThread>([](Orvex::ProgressReporter& progress) { return std::make_unique<RegionDouble>(progress); }));
    (*rendering)->Start();
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    std::thread destroyer([rendering, &destroyed] {
        rendering->reset();
        destroyed.set_value();
    });
    if (done.wait_for(10s) != std::future_status::ready) {
        // A std::thread that is destroyed while joinable ends the program, so it has to be
        // detached before FAIL returns from the test.
        destroyer.detach();
        FAIL() << "the destructor did not return";
    }
    destroyer.join();
}

TEST_F(RenderThreadTest, ANewFilterSetsTheOverlapFromItsWiderHalf)
{
    struct Case {
        float x, y;
        std::uint64_t overlap;
    };
    thread.Start();
    // Half of the wider side decides, in whole pixels: 1.8 gives 0.9 and an overlap of 1, 3.0
    // gives 1.5 and an overlap of 2. Half of 1e30 does not fit into 64 bits, and the expected
    // result is the largest value rather than a wrapped or undefined conversion.
    ASSERT_TRUE(WaitFor("status: Loading scene..."));
    // A filter wider than 64 bits of pixels reaches across every image.
    for (const Case c : {Case{1.8f, 1.8f, 1}, Case{3.0f, 2.0f, 2}, Case{1e30f, 2.0f, ~std::uint64_t{0}}}) {
        // The log keeps the lines of earlier filters, so the wait looks for a growing count and
        // not for the mere presence of the text.
        const std::size_t applied = Count("status: Applying filter...done");
        thread.SetFilter(std::make_shared<Orvex::BoxFilter>(c.x, c.y));
        for (int i = 0; i < 500 && Count("status: Applying filter...done") == applied; ++i)
            std::this_thread::sleep_for(10ms);
        const std::string text = Log();
        // Searching from the end picks this filter's block and not that of an earlier case.
        const std::size_t last = text.rfind("status: Applying filter...\n");
        ASSERT_NE(last, std::string::npos);
        EXPECT_TRUE(InOrder(text.substr(last), {"~ SetFilter", "~ RefilterAll", "~ UpdateDisplay",
                                                "status: Applying filter...done"}));
        EXPECT_EQ(Orvex::GetRenderSettings().GetOverlap(), c.overlap);
        EXPECT_EQ(thread.GetFilter()->GetWidthX(), c.x);
    }
}

TEST_F(RenderThreadTest, ACancelIsAppliedFirstAndDropsEveryWaitingList)
{
    // Both lists wait before the thread runs: the cancel overtakes the Commit ahead of it.
    Send({Make<I::ClearScene>(), Make<I::Commit>()});
    Send({Make<I::CancelRender>()});
    thread.Start();
    ASSERT_TRUE(WaitFor("Rendering cancelled.\n"));
    std::this_thread::sleep_for(50ms);
    // Commit logs the scene's statistics; it never ran.
    EXPECT_EQ(Count("Cameras:"), 0u);
    EXPECT_FALSE(Orvex::IsSceneCommitted());
    // One pass dealt with both lists, and the thread did not begin another during the sleep.
    EXPECT_EQ(Count("status: Applying scene changes...\n"), 1u);
    // Asleep until woken: the next list is applied.
    Send({Make<I::Commit>()});
    ASSERT_TRUE(WaitFor("Cameras:"));
}

// An exit or new changes that come after a cancel was applied, before the thread falls asleep,
// still wake it.
TEST_F(RenderThreadTest, AWakeRightAfterACancelEndsTheSleep)
{
    // The exit case has to come first: it submits no Commit, so the wait for "Cameras:" in the
    // second case cannot be met by text left over from the first.
    for (const bool exit : {true, false}) {
        RenderThread other([](Orvex::ProgressReporter& progress) { return std::make_unique<RegionDouble>(progress); });
        std::atomic<bool> woken{false};
        // The line is written after the lists were dropped and before the loop decides to sleep.
        auto listener = Orvex::GetLogstream().Connect([&](const std::string& chunk) {
            // The listener sees each chunk of the log; the exchange lets it act on the first
            // matching one only, so it sends a single exit or a single list.
            if (chunk.find("Rendering cancelled.") == std::string::npos || woken.exchange(true))
                return;
            if (exit) {
                other.RequestExit();
                return;
            }
            Orvex::ChangeList list;
            list.Add(Make<I::Commit>());
            other.SubmitChanges(list);
        });
        Orvex::ChangeList list;
        list.Add(Make<I::CancelRender>());
        other.SubmitChanges(list);
        other.Start();
        if (!exit) {
            EXPECT_TRUE(WaitFor("Cameras:"));
            other.RequestExit();
        }
        const bool joined = other.Join(5s);
        EXPECT_TRUE(joined) << exit;
        if (!joined) {
            // Frees the sleeper so that the test can go on.
            other.RequestExit();
            other.Join();
        }
        // The listener refers to this iteration's thread and flag, so it is cut off before they
        // are destroyed.
        listener.disconnect();
        // The Commit sets a flag that lives outside the thread object; it is reset so that the
        // next iteration starts uncommitted.
        Orvex::SetSceneCommitted(false);
    }
}

TEST_F(RenderThreadTest, ACancelDropsAPendingSaveAndReleasesTheWaitingServer)
{
    region->passesPerRegion = 0;
    thread.Start();
    Send(RenderableScene() + Messages{Save(L"/tmp/never.png", true), Make<I::EndOfData>()});
    ASSERT_TRUE(WaitFor("Entering state TracingRays"));
    auto released = std::async(std::launch::async, [] { Orvex::WaitForRenderSide(); });
    // Shows that the server is really blocked by the unfinished render; without this check, a wait
    // that returned at once would pass the test too.
    EXPECT_EQ(released.wait_for(100ms), std::future_status::timeout);
    Send({Make<I::CancelRender>()});
    ASSERT_TRUE(WaitFor("A pending image save was cancelled.\n"));
    EXPECT_TRUE(InOrder(Log(), {"Rendering cancelled.\n", "A pending image save was cancelled.\n"}));
    EXPECT_EQ(released.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(Orvex::GetPendingImageSave().pending);
    // The save was dropped, not carried out early: the region was not asked to write a file.
    EXPECT_EQ(region->saves, 0);
}

TEST_F(RenderThreadTest, AServerWaitingOnASceneThatCannotRenderIsReleased)
{
    thread.Start();
    // Committed, but without a camera.
    Send({Make<I::ClearScene>(), Make<I::Commit>(), Make<I::EndOfData>()});
    auto released = std::async(std::launch::async, [] { Orvex::WaitForRenderSide(); });
    // No render can finish without a camera, so the release has to come from the thread seeing
    // that the scene cannot be rendered.
    EXPECT_EQ(released.wait_for(5s), std::future_status::ready);
}

TEST_F(RenderThreadTest, ChangesWaitWhileASaveIsPending)
{
    region->passesPerRegion = 0;
    thread.Start();
    Send(RenderableScene() + Messages{Save(L"/tmp/held.png", true)});
    ASSERT_TRUE(WaitFor("Entering state TracingRays"));
    // This list arrives while the save waits for a render that cannot finish yet. Applying it now
    // would alter the scene the image is meant to show.
    Send({At<I::Group>(30)});
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Count("status: Applying scene changes...\n"), 1u);
    // Letting the region finish is what sets things moving: the render ends, the save is written
    // and the held list follows.
    region->passesPerRegion = 1;
    ASSERT_TRUE(WaitFor("~ SaveFramebuffer /tmp/held.png"));
    ASSERT_TRUE(WaitFor("status: Saved image to file: /tmp/held.png"));
    ASSERT_TRUE(WaitForCount("status: Committing scene changes... done", 2));
    // The scene's own pass was logged before the save, so a match after it can only be the held
    // list.
    EXPECT_TRUE(InOrder(Log(), {"~ SaveFramebuffer /tmp/held.png", "status: Applying scene changes...\n"}));
    EXPECT_EQ(Count("status: Applying scene changes...\n"), 2u);
}

// A single list is split here: what stands behind the save waits for it, though it was sent
// together with what stands before.
TEST_F(RenderThreadTest, ASaveWithoutContinueHoldsTheRestOfItsListUntilAfterTheSave)
{
    thread.Start();
    Send(RenderableScene() + Messages{Save(L"/tmp/first.png", false), Make<I::Commit>()});
    ASSERT_TRUE(WaitFor("~ SaveFramebuffer /tmp/first.png"));
    // The second Commit's statistics come after the save.
    ASSERT_TRUE(log.WaitFor("status: Applying scene changes...\n", 5s));
    std::this_thread::sleep_for(100ms);
    const std::string afterSave = LogFrom("~ SaveFramebuffer /tmp/first.png");
    EXPECT_NE(afterSave.find("Cameras:"), std::string::npos);
    // One Commit comes from the renderable scene and one from behind the save, so the statistics
    // appear twice.
    EXPECT_EQ(Count("Cameras:"), 2u);
}

TEST_F(RenderThreadTest, AFailedSaveIsReportedAndDropped)
{
    region->saveSucceeds = false;
    thread.Start();
    Send(RenderableScene() + Messages{Save(L"/tmp/bad.png", true)});
    ASSERT_TRUE(WaitFor("status: Failed to save image to file: /tmp/bad.png"));
    // A failure also clears the pending save; left in place, it would keep holding back later
    // changes, as ChangesWaitWhileASaveIsPending shows.
    EXPECT_FALSE(Orvex::GetPendingImageSave().pending);
}

I::ExposureControl Exposure(bool toneMapping, std::int32_t automatic, float whitePoint)
{
    I::ExposureControl message;
    message.toneMappingEnabled = toneMapping;
    message.autoExposureEnabled = automatic;
    message.whitePointCCT = whitePoint;
    return message;
}

// In a finished render: what each kind of change does, and what the history records.
TEST_F(RenderThreadTest, ChangeBitsChooseBetweenRedisplayAndRestart)
{
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("End rendering mark"));
    // The first render of a scene leaves no bits, so the cases below start from an empty history.
    EXPECT_EQ(Orvex::GetInvalidationAccumulator()->TakeAll().GetBits(), 0);

    struct Case {
        std::vector<I::ExposureControl> messages;
        std::int32_t bits;
        std::vector<std::string> expected;
        bool restarts;
    };
    // The cases build on each other, each one changing the exposure that the one before had sent,
    // so their order matters. The last puts two messages into one list: their bits join to 0x04 |
    // 0x08 = 0x0C, and together they restart the render although each alone only redisplays it.
    const Case cases[] = {
        {{Exposure(false, 0, 5000.0f)}, 0x04, {"~ RefilterAll", "~ UpdateDisplay", "signal: fully traced"}, false},
        {{Exposure(true, 1, 5000.0f)}, 0x08, {"~ UpdateAutomaticExposure", "~ UpdateDisplay", "signal: fully traced"}, false},
        {{Exposure(false, 0, 5000.0f), Exposure(true, 1, 6000.0f)}, 0x0C, {"status: Clearing framebuffer...", "Entering state LoadingScene"}, true},
    };
    for (const Case& c : cases) {
        // Earlier cases have left the same lines in the log, so the counts taken here tell this
        // case's restart and finish from theirs.
        const std::size_t restarts = Count("Left state Running");
        const std::size_t finishes = Count("End rendering mark");
        const std::string marker = "case " + std::to_string(c.bits);
        Orvex::GetLogstream() << marker << std::endl;
        Messages list;
        for (const I::ExposureControl& message : c.messages)
            list.push_back(std::make_shared<I::ExposureControl>(message));
        Send(list);
        // Without a restart the finished render is finished once more.
        ASSERT_TRUE(log.WaitFor(c.restarts ? "Entering state LoadingScene" : "", 5s));
        const auto done = [&] { return Count("End rendering mark") > finishes; };
        for (int i = 0; i < 500 && !done(); ++i)
            std::this_thread::sleep_for(10ms);
        // Both ways end in another finish mark, with or without a restart, so this wait serves
        // every case.
        ASSERT_TRUE(done()) << marker;
        EXPECT_TRUE(InOrder(LogFrom(marker), c.expected)) << marker;
        EXPECT_EQ(Count("Left state Running") > restarts, c.restarts) << marker;
        // Taking the bits also empties the history, which gives the next case a clean start.
        EXPECT_EQ(Orvex::GetInvalidationAccumulator()->TakeAll().GetBits(), c.bits) << marker;
    }
}

TEST_F(RenderThreadTest, TheHistoryCollectsEveryPassSinceItWasTaken)
{
    Orvex::InvalidationAccumulator& history = *Orvex::GetInvalidationAccumulator();
    thread.Start();
    Send(RenderableScene());
    ASSERT_TRUE(WaitFor("End rendering mark"));
    history.TakeAll();

    // Waits until one more pass over the changes has been committed, for at most about 500 * 10 ms
    // = 5 s. The extra 50 ms leaves time for what the thread does after it logs the commit.
    const auto awaitPass = [&](const Messages& messages) {
        const std::size_t before = Count("status: Committing scene changes... done");
        Send(messages);
        for (int i = 0; i < 500 && Count("status: Committing scene changes... done") == before; ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);
    };
    // A camera switch restarts, a light-attribute change relights.
    awaitPass({At<I::Camera>(21), Parent(0, 21), At<I::SetActiveCamera>(21)});
    ASSERT_TRUE(WaitFor("End rendering mark"));
    auto lighting = std::make_shared<I::GlobalLightAttributes>();
    lighting->lightScale = 2.0f;
    awaitPass({lighting});
    // Two separate passes add up: the camera switch gives 0x01 and the light change 0x02, together
    // 0x03. Taking again at once gives 0, since the first call emptied the history.
    EXPECT_EQ(history.TakeAll().GetBits(), 0x03);
    EXPECT_EQ(history.TakeAll().GetBits(), 0);

    // Always retracing: lighting alone also restarts.
    I::TraceOptions trace = I::TraceOptions();
    trace.alwaysRetrace = true;
    Orvex::GetRenderSettings().SetTraceOptions(trace);
    lighting = std::make_shared<I::GlobalLightAttributes>();
    lighting->lightScale = 3.0f;
    awaitPass({lighting});
    // One lighting change now gives both bits by itself: its own 0x02 and the 0x01 of the restart
    // that alwaysRetrace brings.
    EXPECT_EQ(history.TakeAll().GetBits(), 0x03);

    // A ClearScene while rendering.
    awaitPass({Make<I::ClearScene>()});
    // The mask asks for 0x10 and 0x01 and lets other bits pass.
    EXPECT_EQ(history.TakeAll().GetBits() & 0x11, 0x11);
}

TEST_F(RenderThreadTest, PassesWhileLoadingOrCancelledAddNoHistory)
{
    thread.Start();
    Send({Make<I::ClearScene>(), Make<I::Commit>()});
    ASSERT_TRUE(WaitFor("scene elements.\n"));
    // The same ClearScene adds bits when it meets a running render; here it shares a list with a
    // cancel and must leave none.
    Send({Make<I::CancelRender>(), Make<I::ClearScene>()});
    ASSERT_TRUE(WaitFor("Rendering cancelled."));
    EXPECT_EQ(Orvex::GetInvalidationAccumulator()->TakeAll().GetBits(), 0);
}

TEST_F(RenderThreadTest, ASaveThatAsksToExitEndsTheLoopOnce)
{
    thread.Start();
    Send(RenderableScene() + Messages{Save(L"/tmp/last.png", true, true), Make<I::EndOfData>()});
    auto released = std::async(std::launch::async, [] { Orvex::WaitForRenderSide(); });
    // Nobody calls RequestExit here, so the join succeeds only if the save itself ends the loop.
    ASSERT_TRUE(thread.Join(5s));
    EXPECT_EQ(loopEnded, 1);
    EXPECT_EQ(region->saves, 1);
    EXPECT_EQ(released.wait_for(5s), std::future_status::ready);
    // The file is written before the states are left, and the end of the loop is signalled last,
    // so a listener to that signal finds the image already saved.
    EXPECT_TRUE(InOrder(Log(), {"signal: render finished", "~ SaveFramebuffer /tmp/last.png", "Left state Running",
                                "signal: loop ended"}));
}

TEST_F(RenderThreadTest, AnExceptionInTheLoopReachesTheErrorListeners)
{
    std::atomic<int> reported{0};
    RenderThread failing([](Orvex::ProgressReporter& progress) {
        // A region whose only active part is DeleteSamples, which throws on the render thread as
        // soon as the samples are to be cleared for a new region. The other members do nothing and
        // exist to satisfy the interface.
        struct Throwing final : Orvex::RegionRendering {
            void SetMemoryLimit(std::optional<std::int32_t>) override {}
            void DeleteSamples() override { throw std::runtime_error("out of samples"); }
            void DistributeSamples(std::uint32_t, std::uint32_t) override {}
            void RestartSampling() override {}
            void ClearDisplay() override {}
            bool TracePass(const Orvex::TraceContext&) override { return false; }
            void CollapseSamples() override {}
            void UpdateDisplay() override {}
            void ResolvePendingColours() override {}
            void RefilterAll() override {}
            void SetFilter(std::shared_ptr<const Orvex::Filter>) override {}
            std::shared_ptr<const Orvex::Filter> GetFilter() const override { return {}; }
            void UpdateAutomaticExposure() override {}
            bool SaveFramebuffer(const std::wstring&, bool) override { return false; }
            Orvex::SampleCountRecord CountSamples() override { return {}; }
            void SetActiveElement(std::int32_t, std::int32_t) override {}
        };
        (void)progress;
        return std::make_unique<Throwing>();
    });
    // The error arrives as an exception_ptr, so it is thrown again here to check its type and
    // text; only the exact message is counted.
    auto listener = failing.ConnectError([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()) == "out of samples")
                ++reported;
        }
    });
    Orvex::ChangeList list;
    for (const Message& message : RenderableScene())
        list.Add(message);
    failing.SubmitChanges(list);
    failing.Start();
    // No exit is requested: the join shows that the exception ended the thread by itself.
    ASSERT_TRUE(failing.Join(5s));
    EXPECT_EQ(reported, 1);
    // The machine left its states on the way out.
    EXPECT_TRUE(InOrder(Log(), {"Entering state ProcessRegion", "Left state ProcessRegion", "Left state Running"}));
}

} // namespace
} // namespace RenderTest

namespace RenderTest {
namespace {

// Transfers that cancel, move the camera or clear the scene at random moments: every one is
// answered, and an exit at a random moment ends the thread in time.
TEST_F(RenderThreadTest, EveryTransferIsAnsweredWhateverArrivesWhen)
{
    // A fixed seed repeats the same choices and pause lengths in every run. How the two threads
    // interleave still varies.
    std::mt19937 random(20261215);
    const auto pause = [&] { std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000)); };
    // Only a transfer's first region uses the random number of passes; as soon as a region is
    // fully traced, those after it take one pass, which keeps the 24 transfers short.
    auto varyPasses = thread.ConnectFullyTraced([&] { region->passesPerRegion = 1; });
    thread.Start();
    std::int32_t camera = 100;
    for (int transfer = 0; transfer < 24; ++transfer) {
        Orvex::ResetRenderSide();
        region->passesPerRegion = 1 + static_cast<int>(random() % 3);
        Send(RenderableScene());
        for (int step = 0; step < 3; ++step) {
            pause();
            switch (random() % 4) {
            case 0:
                Send({Make<I::CancelRender>()});
                break;
            case 1:
                // Each switch uses a new address, from 101 upwards, so it is a real change of
                // camera and not a repeat of the current one.
                ++camera;
                Send({At<I::Camera>(camera), Parent(0, camera), At<I::SetActiveCamera>(camera)});
                break;
            case 2:
                Send({Make<I::ClearScene>()});
                break;
            default:
                Send({Make<I::Commit>()});
                break;
            }
        }
        // The waiter is started before the EndOfData is sent, so the answer may come before,
        // during or after its wait.
        auto answered = std::async(std::launch::async, [] { Orvex::WaitForRenderSide(); });
        Send({Make<I::EndOfData>()});
        const bool released = answered.wait_for(10s) == std::future_status::ready;
        EXPECT_TRUE(released) << "transfer " << transfer;
        if (!released) {
            // The future of std::async blocks in its destructor until its task ends. Without this
            // signal the break would hang on the waiter that was just found stuck.
            Orvex::SignalRenderSide();
            break;
        }
    }
    // The last scene goes out without an EndOfData, so that the exit can hit it while loading,
    // tracing or finishing, within 3 ms of the send.
    Send(RenderableScene());
    pause();
    thread.RequestExit();
    EXPECT_TRUE(thread.Join(10s));
}

} // namespace
} // namespace RenderTest
