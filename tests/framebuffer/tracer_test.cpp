/*
 * Traces image positions into a frame buffer against a scene that answers with a background colour
 * and counts the packets and single rays reaching it. Four rays that belong together go to the
 * scene as one packet, and those left over go singly. Filing into the pixels lags behind and is
 * complete only once the tracer is destroyed, so the tests end the tracer's scope before they look
 * at the pixels. Positions that could not be traced come back through CollectPending. The last
 * test covers how a pass is divided into runs of positions.
 */
#include "BackgroundScene.h"

#include "foundation/DirectionOctant.h"
#include "foundation/GlobalOptions.h"
#include "foundation/ParallelFor.h"
#include "foundation/Team.h"
#include "framebuffer/FrameBuffer.h"
#include "framebuffer/FrameBufferStore.h"
#include "framebuffer/SampleTracer.h"
#include "scene/Camera.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneNodeRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace Orvex;

class TracerTest : public ::testing::Test {
protected:
    // The pixel numbers in the tests follow from this size: the column is u * 100 rounded down,
    // and the row is 49 minus v * 50 rounded down, because v runs upwards.
    void SetUp() override { DistributeSamples(frameBuffer, 100, 50, Pixel::Region(0, 0, 100, 50)); }
    void TearDown() override
    {
        DeleteAllSamples(frameBuffer);
        // This setting is global and would otherwise make the following tests defer their
        // positions too.
        SetSkipWait(false);
    }

    // One pass over the positions on the calling thread.
    void TracePass(const std::vector<Vector2>& positions)
    {
        // The tracer is local, so its destructor traces and files whatever still waits before this
        // method returns. Callers may check pixels straight away.
        SampleTracer tracer(frameBuffer, TraceContext(), Heap::Create());
        for (const Vector2& position : positions)
            tracer.Trace(position);
    }

    // Shares its name with a type. Pixel::Region above still compiles because functions are
    // ignored when a name before :: is looked up.
    const PixelSample& Pixel(std::uint64_t x, std::uint64_t y) { return frameBuffer.GetPixels().At(x, y); }

    std::uint64_t SampleTotal()
    {
        std::uint64_t total = 0;
        const Grid<PixelSample>& pixels = frameBuffer.GetPixels();
        for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i)
            total += pixels.Data()[i].samples.size();
        return total;
    }

    test::BackgroundScene scene;
    FrameBuffer frameBuffer;
};

TEST_F(TracerTest, PositionsLandInTheirPixels)
{
    struct Case {
        Vector2 position;
        std::uint64_t x;
        std::uint64_t y;
    };
    // For the first entry 0.995 * 100 = 99.5 gives column 99, and 0.999 * 50 = 49.95 is row 49
    // from the bottom, so row 0 from the top.
    const Case cases[] = {
        {{0.995f, 0.999f}, 99, 0},
        {{0.0f, 0.001f}, 0, 49},
        // On the far edges: u x W = W and v x H = H round outside the image and are kept in it.
        {{1.0f, 0.0f}, 99, 49},
        {{0.5f, 1.0f}, 50, 0},
    };
    std::vector<Vector2> positions;
    for (const Case& c : cases)
        positions.push_back(c.position);
    TracePass(positions);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ASSERT_EQ(Pixel(c.x, c.y).samples.size(), 1u);
        EXPECT_EQ(Pixel(c.x, c.y).samples[0].position, c.position);
    }
    EXPECT_EQ(SampleTotal(), 4u);
}

TEST_F(TracerTest, FivePositionsMakeOnePacketAndOneSingleTrace)
{
    std::weak_ptr<Heap> passHeap;
    {
        std::shared_ptr<Heap> heap = Heap::Create();
        passHeap = heap;
        // Moving the heap in leaves the test with just the weak pointer, so its expiry further
        // down shows that the tracer and its samples have let go of the heap.
        SampleTracer tracer(frameBuffer, TraceContext(), std::move(heap));
        // The fourth position completes a packet, which is traced within that call; filing its
        // samples comes later.
        for (int i = 0; i < 4; ++i)
            tracer.Trace({0.1f + 0.2f * static_cast<float>(i), 0.5f});
        EXPECT_EQ(scene.packets.load(), 1);
        EXPECT_EQ(scene.sharedSignPackets.load(), 0); // a perspective packet orders each ray itself
        // A packet's samples are filed after the next packet, or when the pass ends.
        EXPECT_EQ(SampleTotal(), 0u);
        // A fifth position alone fills no packet. It waits until the block ends, and is then
        // traced as a single ray.
        tracer.Trace({0.95f, 0.05f});
        EXPECT_EQ(SampleTotal(), 0u);
        EXPECT_EQ(scene.singleTraces.load(), 0);
    }
    EXPECT_EQ(scene.packets.load(), 1);
    EXPECT_EQ(scene.singleTraces.load(), 1);
    EXPECT_TRUE(passHeap.expired()); // the last collapse let the pass heap go
    ASSERT_EQ(SampleTotal(), 5u);
    ForEachFrameBufferSample(
        frameBuffer,
        [&](const StoredSample& sample) {
            EXPECT_TRUE(sample.leftTheScene);
            EXPECT_EQ(sample.colour, Colour(0.25f, 0.5f, 0.75f, 0.0f));
            return true;
        },
        L"Checking");
}

TEST_F(TracerTest, InterruptDefersEveryPositionByWorker)
{
    // Has to be set before any position is handed in, since the test expects not one ray to reach
    // the scene.
    SetSkipWait(true);
    constexpr std::uint64_t kCount = 64;
    // One list for each possible worker, indexed by the worker's own number, so the parallel loop
    // can append without a lock.
    std::vector<std::vector<Vector2>> byWorker(GetProcessorCount());
    std::vector<Vector2> collected;
    {
        SampleTracer tracer(frameBuffer, TraceContext(), Heap::Create());
        ParallelFor(0, kCount, [&](std::uint64_t i) {
            // Dividing by 64 is exact in a float, so the positions can be compared for equality.
            const Vector2 position(static_cast<float>(i) / kCount, 0.5f);
            byWorker[static_cast<std::size_t>(CurrentWorkerIndex())].push_back(position);
            tracer.Trace(position);
        });
        tracer.CollectPending(collected);
        // Collecting empties the tracer's lists: a second call adds nothing, so no position is
        // handed back twice.
        std::vector<Vector2> again;
        tracer.CollectPending(again);
        EXPECT_TRUE(again.empty());
    }
    // The lists are joined in order of worker number, each in the order its worker traced, which
    // is the order CollectPending must give.
    std::vector<Vector2> expected;
    for (const auto& list : byWorker)
        expected.insert(expected.end(), list.begin(), list.end());
    EXPECT_EQ(collected, expected);
    EXPECT_EQ(SampleTotal(), 0u);
    EXPECT_EQ(scene.packets.load() + scene.singleTraces.load(), 0);
}

TEST_F(TracerTest, LostCameraDefersThePosition)
{
    // Without a camera the position is neither filed nor lost: it comes back through
    // CollectPending, like an interrupted one.
    scene.camera = false;
    std::vector<Vector2> collected;
    {
        SampleTracer tracer(frameBuffer, TraceContext(), Heap::Create());
        tracer.Trace({0.5f, 0.5f});
        tracer.CollectPending(collected);
    }
    EXPECT_EQ(collected, std::vector<Vector2>{Vector2(0.5f, 0.5f)});
    EXPECT_EQ(SampleTotal(), 0u);
}

TEST(DirectionOctantTest, NegativeZeroIsNegative)
{
    // The signs form a number with 4 for x, 2 for y and 1 for z, so three negative parts give 4 +
    // 2 + 1 = 7. Negative zero counts by its sign bit; a plain comparison with zero would miss it.
    EXPECT_EQ(DirectionOctant({1.0f, 1.0f, 1.0f}), 0);
    EXPECT_EQ(DirectionOctant({-0.0f, 0.0f, 0.0f}), 4);
    EXPECT_EQ(DirectionOctant({0.0f, -0.0f, 0.0f}), 2);
    EXPECT_EQ(DirectionOctant({0.0f, 0.0f, -0.0f}), 1);
    EXPECT_EQ(DirectionOctant({-1.0f, -2.0f, -3.0f}), 7);
}

TEST_F(TracerTest, ParallelCameraTracesSharedSignPackets)
{
    auto camera = MakeNode<Camera>(Point(), Vector3(0, 1, 0), Vector3(0, 0, -1), 1.0f, 1.0f, 1.0f, 1.0f, Camera::Parallel);
    SetActiveCamera(*camera);
    scene.parallel = true;
    // The negative zero counts as a sign, making this octant 4 + 1 = 5. All rays share the
    // direction, so they may share a packet.
    scene.parallelDirection = {-0.0f, 0.0f, -1.0f};
    // Six rays make one packet of four and two single traces.
    TracePass({{0.1f, 0.1f}, {0.2f, 0.1f}, {0.3f, 0.1f}, {0.4f, 0.1f}, {0.5f, 0.1f}, {0.6f, 0.1f}});
    // The active camera is global. It is cleared only after the pass, because the two leftover
    // rays are traced when the tracer ends.
    ClearActiveCamera();
    EXPECT_EQ(scene.packets.load(), 1);
    EXPECT_EQ(scene.sharedSignPackets.load(), 1);
    EXPECT_EQ(scene.singleTraces.load(), 2);
    EXPECT_EQ(SampleTotal(), 6u);
}

TEST_F(TracerTest, SamplesFiledWhileTheirRaysWaitInOtherBucketsAreTracedFirst)
{
    // Rays in two octants: no bucket fills by the fourth position, whose samples are then filed
    // and reused. Each must be traced before, and keep its own position and colour.
    auto camera = MakeNode<Camera>(Point(), Vector3(0, 1, 0), Vector3(0, 0, -1), 1.0f, 1.0f, 1.0f, 1.0f, Camera::Parallel);
    SetActiveCamera(*camera);
    scene.parallel = true;
    // The extra 0.005 puts each position mid-column, 0.105 * 100 = 10.5, so rounding cannot push
    // it into a neighbouring pixel.
    const std::vector<Vector2> positions{{0.105f, 0.5f}, {0.205f, 0.5f}, {0.305f, 0.5f}, {0.405f, 0.5f},
                                         {0.505f, 0.5f}, {0.605f, 0.5f}, {0.705f, 0.5f}, {0.805f, 0.5f}};
    {
        SampleTracer tracer(frameBuffer, TraceContext(), Heap::Create());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            // The sign of z alternates, giving octants 1 and 0. After four positions each bucket
            // holds two rays, so none reaches the four of a packet and all eight are traced
            // singly.
            scene.parallelDirection = i % 2 == 0 ? Vector3(0.0f, 0.0f, -1.0f) : Vector3(0.0f, 0.0f, 1.0f);
            tracer.Trace(positions[i]);
        }
    }
    ClearActiveCamera();
    EXPECT_EQ(scene.packets.load(), 0);
    EXPECT_EQ(scene.singleTraces.load(), 8);
    ASSERT_EQ(SampleTotal(), positions.size());
    for (const Vector2& position : positions) {
        const PixelSample& pixel = Pixel(static_cast<std::uint64_t>(position.x * 100.0f), 24);
        ASSERT_EQ(pixel.samples.size(), 1u);
        EXPECT_EQ(pixel.samples[0].position, position);
        EXPECT_TRUE(pixel.samples[0].leftTheScene);
        EXPECT_EQ(pixel.samples[0].colour, Colour(0.25f, 0.5f, 0.75f, 0.0f));
    }
}

TEST_F(TracerTest, OnlyTheFirstSampleOfAPixelStamps)
{
    // Pixel (10, 25), then (14, 25), then (10, 25) again: a second stamp of (10, 25) would take
    // back the cells halfway between, which the later stamp of (14, 25) won.
    const Vector2 first(10.5f / 100.0f, 1.0f - 25.5f / 50.0f);
    const Vector2 other(14.5f / 100.0f, 1.0f - 25.5f / 50.0f);
    TracePass({first, other, first});
    ASSERT_EQ(Pixel(10, 25).samples.size(), 2u);
    const VoronoiGrid& voronoi = frameBuffer.GetGuidedSampler().GetMergedVoronoiGrid();
    // Cell (12, 25) lies two columns from either centre, so the tie shows who stamped last. The
    // reference is the winner's cell index, x + y * 100 = 2514 for pixel (14, 25).
    EXPECT_EQ(voronoi.At(12, 25).reference, 14u + 25u * 100u);
    EXPECT_TRUE(voronoi.At(10, 25).IsCentre());
}

TEST_F(TracerTest, SamplesSharingAPixelAreFiledInTheirOrder)
{
    // Runs of one pixel within a packet, across packets and back, with one and two colours.
    const GlobalOptionFlags saved = GetGlobalOptionFlags();
    // Takes image units with y downwards: (10.1, 25.1) gives v = 0.498, and 0.498 * 50 = 24.9 is
    // row 24 from the bottom, row 25 from the top.
    const auto at = [](float x, float y) { return Vector2(x / 100.0f, 1.0f - y / 50.0f); };
    const std::vector<Vector2> left{at(10.1f, 25.1f), at(10.3f, 25.3f), at(10.5f, 25.5f), at(10.7f, 25.7f),
                                    at(10.9f, 25.9f)};
    const std::vector<Vector2> right{at(11.2f, 25.2f), at(11.6f, 25.6f)};
    for (const bool elements : {false, true}) {
        SCOPED_TRACE(elements ? "two colours" : "one colour");
        GlobalOptionFlags flags = saved;
        flags.elements = elements;
        SetGlobalOptionFlags(flags);
        // The first packet holds two runs of two, one for each pixel. The last three positions
        // return to the left pixel, so its list has to continue in order across the packet's end.
        TracePass({left[0], left[1], right[0], right[1], left[2], left[3], left[4]});
        // Restored before the checks, because a failed ASSERT leaves the test at once and would
        // carry the changed options into later tests.
        SetGlobalOptionFlags(saved);
        for (const auto& [pixel, expected] : {std::pair{&Pixel(10, 25), &left}, std::pair{&Pixel(11, 25), &right}}) {
            ASSERT_EQ(pixel->samples.size(), expected->size());
            for (std::size_t i = 0; i < expected->size(); ++i)
                EXPECT_EQ(pixel->samples[i].position, (*expected)[i]) << i;
            // A pixel that has received only one-colour samples keeps its second list empty.
            EXPECT_EQ(pixel->noBackgroundColours.size(), elements ? expected->size() : 0u);
        }
        const VoronoiGrid& voronoi = frameBuffer.GetGuidedSampler().GetMergedVoronoiGrid();
        EXPECT_TRUE(voronoi.At(10, 25).IsCentre());
        EXPECT_TRUE(voronoi.At(11, 25).IsCentre());
        // The second round files into the same pixels, and its size checks need them empty.
        DeleteAllSamples(frameBuffer);
    }
}

TEST_F(TracerTest, ElementsOptionMakesRenderElementSamples)
{
    const GlobalOptionFlags saved = GetGlobalOptionFlags();
    GlobalOptionFlags flags = saved;
    flags.elements = true;
    SetGlobalOptionFlags(flags);
    TracePass({{0.5f, 0.5f}});
    SetGlobalOptionFlags(saved);
    // v * 50 = 25 lies exactly on the border between two rows and belongs to the upper one, 49 -
    // 25 = 24.
    ASSERT_EQ(Pixel(50, 24).samples.size(), 1u);
    EXPECT_EQ(Pixel(50, 24).GetColour(0, 0), Colour(0.25f, 0.5f, 0.75f, 0.0f));
    EXPECT_EQ(Pixel(50, 24).GetColour(0, 1), Colour(0.18f, 0.18f, 0.18f, 0.0f));
}

TEST_F(TracerTest, AllWorkersTraceIntoSharedPixels)
{
    constexpr std::uint64_t kCount = 4000;
    {
        SampleTracer tracer(frameBuffer, TraceContext(), Heap::Create());
        // Every position falls in one of four pixels, so the workers meet in the lists.
        ParallelFor(0, kCount, [&](std::uint64_t i) {
            // The index modulo 4 picks column 0 to 3, and 0.99 * 50 = 49.5 is the top row, so each
            // of the four pixels should end with 1000 samples.
            tracer.Trace({0.005f + 0.01f * static_cast<float>(i % 4), 0.99f});
        });
    }
    EXPECT_EQ(SampleTotal(), kCount);
    // Each worker reuses its few tracing samples: every record still holds its own position.
    for (std::uint64_t x = 0; x < 4; ++x) {
        ASSERT_EQ(Pixel(x, 0).samples.size(), kCount / 4);
        // The position is computed by the same expression as when it was traced, so exact equality
        // holds unless a reused sample overwrote a record.
        for (const StoredSample& sample : Pixel(x, 0).samples)
            ASSERT_EQ(sample.position, Vector2(0.005f + 0.01f * static_cast<float>(x), 0.99f));
    }
}

} // namespace

// The runs cover the pass in order, in whole packets apart from the pass's end, and shrink
// towards the end so that the workers finish together.
TEST(TracingRunsTest, RunsCoverThePassAndShrinkTowardsItsEnd)
{
    const std::uint64_t workers = Orvex::GetProcessorCount();
    // Includes an empty pass, which must give no runs, one shorter than the smallest regular run
    // of 64, and 100001, which leaves one position over after whole packets of four.
    for (const std::uint64_t count : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{63}, std::uint64_t{7500},
                                      std::uint64_t{100001}, std::uint64_t{2131080}}) {
        SCOPED_TRACE(count);
        const std::vector<Orvex::IndexRange> runs = Orvex::TracingRuns(count);
        std::uint64_t at = 0;
        for (const Orvex::IndexRange& run : runs) {
            // Each run starts where the one before ended, so there is neither gap nor overlap;
            // together with the final check this covers the pass exactly once.
            ASSERT_EQ(run.begin, at);
            ASSERT_GT(run.end, run.begin);
            const std::uint64_t length = run.end - run.begin;
            EXPECT_LE(length, 2048u);
            // Only the run that reaches the end may be shorter than 64 or break a packet; a pass
            // of 63 positions is one such run.
            if (run.end != count) {
                EXPECT_EQ(length % 4, 0u);
                EXPECT_GE(length, 64u);
            }
            at = run.end;
        }
        EXPECT_EQ(at, count);
        // The threshold is 2048 per worker, 16384 with eight, so the shrinking is expected only of
        // long passes. A listed count that qualifies is at least 7500, and with runs of at most
        // 2048 there are four or more, so the last but one exists.
        if (count >= 64 * 2 * workers * 16) {
            // The runs at the end are the shortest.
            EXPECT_LT(runs.back().end - runs.back().begin, runs.front().end - runs.front().begin);
            // Looks at the last but one, because the final run may be short simply from being cut
            // off at the end of the pass.
            EXPECT_LE(runs[runs.size() - 2].end - runs[runs.size() - 2].begin, 64u);
        }
    }
}
