/*
 * Exercises samples that own a shading tree, and the pixel record into which finished samples are
 * filed. The sample tests grow a tree, then collapse, finalise, recolour, restart or destroy the
 * sample and check its colours, tree and allocator. The pixel tests file stored records singly, in
 * runs and from several threads, then compare list order, counts and colours. A heap made afresh
 * for each test shows whether a tree was released. Sample counters live outside the fixture, so
 * they are reset before and after each test, and a test that reads them switches counting on
 * itself.
 */
#include "TreeSamples.h"

#include "foundation/SampleCounters.h"
#include "framebuffer/FrameBufferSample.h"
#include "framebuffer/PixelSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Orvex;
using test::GrowTree;
using test::TreeSample;

class SamplesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetWorkerSampleCounters(); }
    void TearDown() override
    {
        EnableSampleCounting(false);
        ResetWorkerSampleCounters();
    }

    // Equal totals mean that every byte handed out has come back. A heap that was never used
    // passes too, so a test that needs proof of a tree first expects false.
    bool HeapIsEmpty() const { return heap->BytesAllocated() == heap->BytesFreed(); }

    std::shared_ptr<Heap> heap = Heap::Create();
    // Declared after the heap because its initialiser uses it. The fixture holds one reference, so
    // a use count of 1 means that no sample still holds another.
    std::shared_ptr<SampleAllocator> allocator = std::make_shared<SampleAllocator>(heap);
};

// What a sample without a traced tree answers. Alpha is 1, so it differs from a colour of four
// zeros.
const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

TEST_F(SamplesTest, CollapseKeepsColourAndBackgroundMarkAndFreesTheTree)
{
    // Both values run because the mark has to pass from the tree to the record that replaces it; a
    // fixed answer would fail one round.
    for (const bool background : {true, false}) {
        auto sample = std::make_unique<BeautyFrameBufferSample>(Vector2(0.25f, 0.5f), allocator);
        GrowTree(*sample, Colour(0.5f, 0.25f, 0.125f, 1.0f), background);
        sample->Collapse();
        EXPECT_EQ(sample->GetColour(0), Colour(0.5f, 0.25f, 0.125f, 1.0f));
        EXPECT_EQ(sample->GetPending(), 0);
        EXPECT_EQ(sample->GetAllocator(), nullptr);
        // The tree pointer is not null after a collapse: a small record takes the tree's place.
        // The heap check below passes while this record is still reachable, so it does not occupy
        // the test's heap.
        const auto* collapsed = dynamic_cast<const WorldSpaceSample*>(sample->GetShadingTree());
        ASSERT_NE(collapsed, nullptr);
        EXPECT_EQ(collapsed->IsBackground(), background);
        EXPECT_TRUE(HeapIsEmpty());
    }
    EXPECT_EQ(allocator.use_count(), 1); // the samples dropped their allocator references
}

TEST_F(SamplesTest, CollapseWithoutTreeOrAllocator)
{
    BeautyFrameBufferSample untraced({0.5f, 0.5f}, allocator);
    untraced.Collapse();
    // Even with no tree to read, Collapse leaves a record, marked as not background.
    EXPECT_FALSE(dynamic_cast<const WorldSpaceSample&>(*untraced.GetShadingTree()).IsBackground());
    EXPECT_EQ(untraced.GetColour(0), kBlack);

    // A second collapse finds no allocator and leaves the record alone; so does a sample whose
    // colour was set directly.
    Sample* const record = untraced.GetShadingTree();
    untraced.Collapse();
    EXPECT_EQ(untraced.GetShadingTree(), record);

    BeautyFrameBufferSample set({0.5f, 0.5f}, allocator);
    GrowTree(set, Colour(1.0f), false);
    // Setting a colour ends tracing: tree and allocator both go. The Collapse further down
    // therefore has nothing to turn into a record, and the tree pointer stays null.
    set.SetColour(Colour(0.5f), 0);
    EXPECT_EQ(set.GetAllocator(), nullptr);
    EXPECT_TRUE(HeapIsEmpty()); // the tree went back before the heap reference
    set.Collapse();
    EXPECT_EQ(set.GetShadingTree(), nullptr);
    EXPECT_EQ(set.GetColour(0), Colour(0.5f));
}

TEST_F(SamplesTest, FinaliseEvaluatesAndCountsOnce)
{
    EnableSampleCounting(true);
    BeautyFrameBufferSample empty({0.5f, 0.5f}, allocator);
    empty.Finalise();
    // Finalising without a tree leaves 255 pending, the same value a restarted sample reports,
    // where a collapsed one reports 0.
    EXPECT_EQ(empty.GetPending(), 255);
    EXPECT_EQ(empty.GetColour(3), kBlack);

    BeautyFrameBufferSample sample({0.5f, 0.5f}, allocator);
    sample.SetContextValue(0.5f);
    // The reference points into the sample's tree and may be read only until that tree is
    // released. Finalise evaluates the tree but keeps it, so the checks below can look at it.
    TreeSample& top = GrowTree(sample, Colour(0.75f), false);
    sample.Finalise();
    sample.Finalise();
    EXPECT_EQ(top.evaluations, 1);
    EXPECT_EQ(top.seenValue, 0.5f); // the evaluation hands the context value on
    EXPECT_EQ(sample.GetColour(1), Colour(0.75f)); // any element
    // Two samples and three Finalise calls leave one primary and one material count, so neither
    // the empty sample nor the repeated call may add to them.
    const SampleCountRecord counts = SumWorkerSampleCounters();
    EXPECT_EQ(counts.counters[PrimarySampleKind], 1u);
    EXPECT_EQ(counts.counters[MaterialSampleKind], 1u);
}

TEST_F(SamplesTest, RenderElementsEvaluateBothElements)
{
    EnableSampleCounting(true);
    RenderElementsFrameBufferSample sample({0.5f, 0.5f}, allocator);
    GrowTree(sample, Colour(0.25f, 0.5f, 1.0f, 0.0f), true);
    sample.Finalise();
    EXPECT_EQ(sample.GetColour(0), Colour(0.25f, 0.5f, 1.0f, 0.0f));
    // The second element is expected as the grown colour with its sign turned, -0.25 for 0.25, so
    // swapped elements or one evaluation used for both would show.
    EXPECT_EQ(sample.GetColour(1), Colour(-0.25f, -0.5f, -1.0f, 0.0f));
    // One background tree evaluated for two elements counts twice.
    EXPECT_EQ(SumWorkerSampleCounters().counters[BackgroundSampleKind], 2u);

    sample.SetColour(Colour(0.125f), 1);
    EXPECT_EQ(sample.GetColour(1), Colour(0.125f));
    EXPECT_EQ(sample.GetColour(0), Colour(0.25f, 0.5f, 1.0f, 0.0f));
}

TEST_F(SamplesTest, VisitingReachesTheTreeWhileTheAllocatorLives)
{
    BeautyFrameBufferSample sample({0.25f, 0.75f}, allocator);
    sample.SetContextValue(0.5f);
    // The empty visitor makes the visit throw although no tree has been grown yet: while the
    // allocator is held, the visitor is not skipped.
    EXPECT_THROW(sample.VisitChildren({}, SampleContext()), boost::bad_function_call);

    TreeSample& top = GrowTree(sample, Colour(1.0f), false);
    std::vector<const Sample*> seen;
    SampleContext outer;
    // Differs from the expected 1, so a context handed through by mistake would be noticed.
    outer.weight = 7.0f;
    const SampleVisitor record = [&](Sample& child, const SampleContext& context) {
        seen.push_back(&child);
        EXPECT_EQ(context.imagePosition, Vector2(0.25f, 0.75f));
        EXPECT_FALSE(context.extraValue); // the visit leaves the context value out
        EXPECT_EQ(context.weight, 1.0f);  // and ignores the caller's context
        EXPECT_EQ(context.parent, nullptr);
        return false;
    };
    // The visitor's false comes back as the result of the visit.
    EXPECT_FALSE(sample.VisitChildrenWithPosition(record, outer));
    EXPECT_EQ(seen, std::vector<const Sample*>{&top});

    sample.Collapse();
    // With the allocator gone the visit succeeds without calling the visitor, which is why the
    // list stays at one entry.
    EXPECT_TRUE(sample.VisitChildren(record, outer));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SamplesTest, DestroyingATracedSampleReleasesItsTree)
{
    {
        auto sample = std::make_unique<RenderElementsFrameBufferSample>(Vector2(0.5f, 0.5f), allocator);
        GrowTree(*sample, Colour(1.0f), false);
        // Proves that the tree took memory, so the empty heap after the block is the destructor's
        // work; nothing collapses the sample first.
        EXPECT_FALSE(HeapIsEmpty());
    }
    EXPECT_TRUE(HeapIsEmpty());
    EXPECT_EQ(allocator.use_count(), 1);
}

TEST_F(SamplesTest, FilingKeepsWhatTheReadersNeed)
{
    // One- and two-colour samples filed alone and in runs, each run one addition.
    PixelSample pixel;
    // Cleared by hand so that the first addition finds a flag to raise; its answer then reports
    // flagged, and later ones do not.
    pixel.updated = false;
    BeautyFrameBufferSample hit(Vector2(0.25f, 0.75f), allocator);
    GrowTree(hit, Colour(0.3f, 0.4f, 0.5f, 0.6f), false);
    hit.Collapse();
    const SampleAddition first = pixel.AddSamples(std::array{hit.Stored()}, {}, 1);
    EXPECT_EQ(first.count, 1u);
    EXPECT_TRUE(first.flagged);
    RenderElementsFrameBufferSample sky(Vector2(0.5f, 0.125f), allocator);
    GrowTree(sky, Colour(0.7f), true);
    sky.Collapse();
    sky.SetColour(Colour(0.2f), 1);
    RenderElementsFrameBufferSample dusk(Vector2(0.5f, 0.25f), allocator);
    dusk.SetColour(Colour(0.1f), 0);
    dusk.SetColour(Colour(0.6f), 1);
    // The second list pairs with the first by index. The count answered is the pixel's size after
    // the addition: 1 + 2 = 3.
    const SampleAddition skies = pixel.AddSamples(std::array{sky.Stored(), dusk.Stored()},
                                                  std::array{sky.GetColour(1), dusk.GetColour(1)}, 1);
    EXPECT_EQ(skies.count, 3u);
    EXPECT_FALSE(skies.flagged);
    BeautyFrameBufferSample late(Vector2(0.0f, 1.0f), allocator);
    late.SetColour(Colour(0.9f), 0);
    // The record of hit is filed a second time and kept as a separate entry, so the count goes
    // from 3 to 5.
    EXPECT_EQ(pixel.AddSamples(std::array{late.Stored(), hit.Stored()}, {}, 1).count, 5u);
    EXPECT_TRUE(pixel.updated);

    ASSERT_EQ(pixel.samples.size(), 5u);
    EXPECT_EQ(pixel.samples[0].position, Vector2(0.25f, 0.75f));
    EXPECT_FALSE(pixel.samples[0].leftTheScene);
    EXPECT_EQ(pixel.samples[1].position, Vector2(0.5f, 0.125f));
    EXPECT_TRUE(pixel.samples[1].leftTheScene);
    EXPECT_FALSE(pixel.samples[3].leftTheScene);
    // Every element answers as the sample that was filed would have.
    const std::vector<const FrameBufferSample*> filed{&hit, &sky, &dusk, &late, &hit};
    // Once a two-colour sample has arrived, the second list has an entry for every record,
    // including the one-colour ones filed before and after it: 5 here, though two samples brought
    // a second colour.
    ASSERT_EQ(pixel.noBackgroundColours.size(), filed.size());
    for (std::size_t i = 0; i < filed.size(); ++i)
        for (int element : {0, 1, 2})
            EXPECT_EQ(pixel.GetColour(i, element), filed[i]->GetColour(element)) << i << " " << element;
}

TEST_F(SamplesTest, ARestartedSampleIsAsNew)
{
    RenderElementsFrameBufferSample sample(Vector2(0.5f, 0.5f), allocator);
    sample.SetContextValue(0.5f);
    // A background tree and a context value are set on purpose, so that anything Restart left
    // behind would show in the checks below.
    GrowTree(sample, Colour(1.0f), true);
    sample.Collapse();
    EXPECT_TRUE(HeapIsEmpty());

    sample.Restart(Vector2(0.25f, 0.125f), allocator);
    EXPECT_EQ(sample.GetPosition(), Vector2(0.25f, 0.125f));
    EXPECT_EQ(sample.GetShadingTree(), nullptr);
    EXPECT_EQ(sample.GetAllocator(), allocator.get());
    EXPECT_EQ(sample.GetPending(), 255);
    EXPECT_FALSE(sample.LeftTheScene());
    EXPECT_EQ(sample.GetColour(0), kBlack);
    EXPECT_EQ(sample.GetColour(1), kBlack);
    // The context value is gone: the evaluation sees none.
    TreeSample& tree = GrowTree(sample, Colour(0.25f), false);
    sample.Finalise();
    EXPECT_FALSE(tree.seenValue.has_value());
    EXPECT_EQ(sample.GetColour(0), Colour(0.25f));

    // A traced sample made anew gives its tree back first.
    sample.Restart(Vector2(0.5f, 0.5f), allocator);
    EXPECT_TRUE(HeapIsEmpty());
}

TEST_F(SamplesTest, WorkersAddingToOnePixel)
{
    // Half the workers file two-colour samples, and a reader copies the list meanwhile.
    constexpr int kWorkers = 4;
    constexpr int kEach = 500;
    PixelSample pixel;
    pixel.updated = false;
    // One list per worker, sized before the threads start, so that no two threads write to the
    // same list and the outer vector never moves.
    std::vector<std::vector<SampleAddition>> answers(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                // The position is a label: x holds the worker and y its running index, both small
                // enough for a float to hold exactly. Only worker 0 sets the flag.
                const StoredSample sample{Vector2(static_cast<float>(w), static_cast<float>(i)), Colour(0.5f), w == 0};
                answers[w].push_back(w % 2 == 0 ? pixel.AddSample(sample)
                                                : pixel.AddSample(sample, Colour(static_cast<float>(i))));
            }
        });
    }
    std::size_t copied = 0;
    // Copies until all 4 * 500 = 2000 samples have been seen, so the reader overlaps with the
    // workers. The list may only grow from one copy to the next.
    while (copied < kWorkers * kEach) {
        const std::vector<StoredSample> copy = pixel.CopySamples();
        ASSERT_GE(copy.size(), copied);
        copied = copy.size();
    }
    // The checks below read the lists directly instead of through CopySamples, so every worker
    // must have ended first.
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_TRUE(pixel.updated);
    ASSERT_EQ(pixel.samples.size(), std::size_t{kWorkers * kEach});
    ASSERT_EQ(pixel.noBackgroundColours.size(), pixel.samples.size());
    std::vector<std::size_t> all;
    int flagged = 0;
    for (const auto& list : answers)
        for (const SampleAddition& addition : list) {
            all.push_back(addition.count);
            flagged += addition.flagged ? 1 : 0;
        }
    std::sort(all.begin(), all.end());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], i + 1); // each count answered once: one worker saw the first sample
    // One addition, whichever came first, found the flag clear.
    EXPECT_EQ(flagged, 1);
    // Every sample is there once, each worker's in its own order, with its own colours.
    std::vector<int> next(kWorkers, 0);
    for (std::size_t k = 0; k < pixel.samples.size(); ++k) {
        const StoredSample& sample = pixel.samples[k];
        const auto w = static_cast<int>(sample.position.x);
        ASSERT_EQ(sample.position.y, static_cast<float>(next[w]++));
        EXPECT_EQ(sample.leftTheScene, w == 0);
        EXPECT_EQ(pixel.GetColour(k, 0), Colour(0.5f));
        // Odd workers gave their index as second colour, which equals y; the one-colour samples of
        // even workers answer element 1 with their first colour.
        EXPECT_EQ(pixel.GetColour(k, 1), w % 2 == 0 ? Colour(0.5f) : Colour(sample.position.y));
    }
    EXPECT_EQ(next, std::vector<int>(kWorkers, kEach));
}

TEST_F(SamplesTest, AnEmptyPixelMakesRoomForTheSamplesItExpectsAtOnce)
{
    // One allocation for the expected count, one- and two-colour alike; storage kept from an
    // earlier frame is not replaced.
    for (const bool twoColours : {false, true}) {
        PixelSample pixel;
        const StoredSample sample{Vector2(0.5f, 0.5f), Colour(0.25f), false};
        const auto add = [&] {
            return twoColours ? pixel.AddSample(sample, Colour(0.75f), 6) : pixel.AddSample(sample, 6);
        };
        add();
        // Taken after the first addition, when room for all six should exist. Growth during the
        // next five would move the records and change the address.
        const StoredSample* const records = pixel.samples.data();
        const Colour* const colours = pixel.noBackgroundColours.data();
        for (int i = 1; i < 6; ++i)
            add();
        EXPECT_EQ(pixel.samples.data(), records) << twoColours;
        EXPECT_EQ(pixel.noBackgroundColours.data(), colours) << twoColours;
        EXPECT_EQ(pixel.samples.size(), 6u);
        pixel.ClearSamples();
        // Expecting 2 after room was made for 6 must reuse the old storage, since clearing drops
        // the records but not their memory.
        pixel.AddSample(sample, 2);
        EXPECT_EQ(pixel.samples.data(), records) << twoColours;
    }
}

} // namespace
