#include "TreeSamples.h"

#include "foundation/SampleCounters.h"
#include "framebuffer/FrameBufferSample.h"
#include "framebuffer/PixelSample.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    bool HeapIsEmpty() const { return heap->BytesAllocated() == heap->BytesFreed(); }

    std::shared_ptr<Heap> heap = Heap::Create();
    std::shared_ptr<SampleAllocator> allocator = std::make_shared<SampleAllocator>(heap);
};

const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

TEST_F(SamplesTest, CollapseKeepsColourAndBackgroundMarkAndFreesTheTree)
{
    for (const bool background : {true, false}) {
        auto sample = std::make_unique<BeautyFrameBufferSample>(Vector2(0.25f, 0.5f), allocator);
        GrowTree(*sample, Colour(0.5f, 0.25f, 0.125f, 1.0f), background);
        sample->Collapse();
        EXPECT_EQ(sample->GetColour(0), Colour(0.5f, 0.25f, 0.125f, 1.0f));
        EXPECT_EQ(sample->GetPending(), 0);
        EXPECT_EQ(sample->GetAllocator(), nullptr);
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
    EXPECT_FALSE(dynamic_cast<const WorldSpaceSample&>(*untraced.GetShadingTree()).IsBackground());
    EXPECT_EQ(untraced.GetColour(0), kBlack);

    // A second collapse finds no allocator and leaves the record alone; so does a sample whose
    // colour was set directly.
    Sample* const record = untraced.GetShadingTree();
    untraced.Collapse();
    EXPECT_EQ(untraced.GetShadingTree(), record);

    BeautyFrameBufferSample set({0.5f, 0.5f}, allocator);
    GrowTree(set, Colour(1.0f), false);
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
    EXPECT_EQ(empty.GetPending(), 255);
    EXPECT_EQ(empty.GetColour(3), kBlack);

    BeautyFrameBufferSample sample({0.5f, 0.5f}, allocator);
    sample.SetContextValue(0.5f);
    TreeSample& top = GrowTree(sample, Colour(0.75f), false);
    sample.Finalise();
    sample.Finalise();
    EXPECT_EQ(top.evaluations, 1);
    EXPECT_EQ(top.seenValue, 0.5f); // the evaluation hands the context value on
    EXPECT_EQ(sample.GetColour(1), Colour(0.75f)); // any element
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
    EXPECT_EQ(sample.GetColour(1), Colour(-0.25f, -0.5f, -1.0f, 0.0f));
    EXPECT_EQ(SumWorkerSampleCounters().counters[BackgroundSampleKind], 2u);

    sample.SetColour(Colour(0.125f), 1);
    EXPECT_EQ(sample.GetColour(1), Colour(0.125f));
    EXPECT_EQ(sample.GetColour(0), Colour(0.25f, 0.5f, 1.0f, 0.0f));
}

TEST_F(SamplesTest, VisitingReachesTheTreeWhileTheAllocatorLives)
{
    BeautyFrameBufferSample sample({0.25f, 0.75f}, allocator);
    sample.SetContextValue(0.5f);
    EXPECT_THROW(sample.VisitChildren({}, SampleContext()), boost::bad_function_call);

    TreeSample& top = GrowTree(sample, Colour(1.0f), false);
    std::vector<const Sample*> seen;
    SampleContext outer;
    outer.weight = 7.0f;
    const SampleVisitor record = [&](Sample& child, const SampleContext& context) {
        seen.push_back(&child);
        EXPECT_EQ(context.imagePosition, Vector2(0.25f, 0.75f));
        EXPECT_FALSE(context.extraValue); // the visit leaves the context value out
        EXPECT_EQ(context.weight, 1.0f);  // and ignores the caller's context
        EXPECT_EQ(context.parent, nullptr);
        return false;
    };
    EXPECT_FALSE(sample.VisitChildrenWithPosition(record, outer));
    EXPECT_EQ(seen, std::vector<const Sample*>{&top});

    sample.Collapse();
    EXPECT_TRUE(sample.VisitChildren(record, outer));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SamplesTest, DestroyingATracedSampleReleasesItsTree)
{
    {
        auto sample = std::make_unique<RenderElementsFrameBufferSample>(Vector2(0.5f, 0.5f), allocator);
        GrowTree(*sample, Colour(1.0f), false);
        EXPECT_FALSE(HeapIsEmpty());
    }
    EXPECT_TRUE(HeapIsEmpty());
    EXPECT_EQ(allocator.use_count(), 1);
}

TEST_F(SamplesTest, WorkersAddingToOnePixel)
{
    constexpr int kWorkers = 4;
    constexpr int kEach = 500;
    PixelSample pixel;
    pixel.updated = false;
    std::vector<std::unique_ptr<BeautyFrameBufferSample>> samples;
    for (int i = 0; i < kWorkers * kEach; ++i)
        samples.push_back(std::make_unique<BeautyFrameBufferSample>(Vector2(0.5f, 0.5f), allocator));

    std::vector<std::vector<std::size_t>> answers(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i)
                answers[w].push_back(pixel.AddSample(samples[w * kEach + i].get()));
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_TRUE(pixel.updated);
    ASSERT_EQ(pixel.samples.size(), samples.size());
    std::vector<std::size_t> all;
    for (const auto& list : answers)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], i + 1); // each count answered once: one worker saw the first sample
    std::vector<FrameBufferSample*> listed = pixel.samples;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
}

} // namespace
