#include "TreeSamples.h"

#include "framebuffer/FrameBuffer.h"
#include "framebuffer/FrameBufferProgress.h"
#include "framebuffer/FrameBufferSample.h"
#include "framebuffer/FrameBufferStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Orvex;

class RecordingProgress final : public FrameBufferProgress {
public:
    void Begin(const std::wstring& text_, std::uint64_t total_) override
    {
        text = text_;
        total = total_;
    }
    void SetProgress(std::uint64_t done) override { last = done; }
    void Finish() override { ++finishes; }

    std::wstring text;
    std::uint64_t total = 0;
    std::atomic<std::uint64_t> last{0};
    int finishes = 0;
};

class StoreTest : public ::testing::Test {
protected:
    // A framebuffer over the whole width x height image.
    void Build(std::uint32_t width, std::uint32_t height)
    {
        DistributeSamples(frameBuffer, width, height, Pixel::Region(0, 0, width, height));
    }

    // A sample at the centre of image pixel (x, y) of a W x H image, filed into its cell.
    FrameBufferSample* AddAt(std::uint64_t x, std::uint64_t y, std::uint32_t w, std::uint32_t h, bool withTree = false)
    {
        const Vector2 position((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                               1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
        return AddAtPosition(position, x, y, withTree);
    }
    FrameBufferSample* AddAtPosition(const Vector2& position, std::uint64_t x, std::uint64_t y, bool withTree = false)
    {
        auto sample = std::make_unique<BeautyFrameBufferSample>(position, allocator);
        if (withTree)
            test::GrowTree(*sample, Colour(1.0f), false);
        frameBuffer.GetPixels().At(x, y).AddSample(sample.get());
        return sample.release();
    }

    void TearDown() override { DeleteAllSamples(frameBuffer); }

    std::shared_ptr<Heap> heap = Heap::Create();
    std::shared_ptr<SampleAllocator> allocator = std::make_shared<SampleAllocator>(heap);
    RecordingProgress progress;
    FrameBuffer frameBuffer{&progress};
};

TEST_F(StoreTest, EmptyGridPassesDoNothing)
{
    Build(0, 0);
    int calls = 0;
    EXPECT_TRUE(ForEachFrameBufferSample(
        frameBuffer, [&](FrameBufferSample*) { return ++calls > 0; }, L"Walking"));
    EXPECT_EQ(calls, 0);
    SampleCountRecord counts;
    CountSamples(frameBuffer, counts, L"Counting samples");
    EXPECT_EQ(counts, SampleCountRecord());
    CollapseAllSamples(frameBuffer);
    DeleteAllSamples(frameBuffer);
}

TEST_F(StoreTest, CountsPixelsAndPrimarySamples)
{
    Build(3, 2);
    AddAt(0, 0, 3, 2);
    AddAt(0, 0, 3, 2);
    AddAt(2, 0, 3, 2);
    AddAt(1, 1, 3, 2);
    AddAt(2, 1, 3, 2);
    SampleCountRecord counts;
    CountSamples(frameBuffer, counts, L"Counting samples");
    EXPECT_EQ(counts.counters[PixelSampleKind], 6u);
    EXPECT_EQ(counts.counters[PrimarySampleKind], 5u);
    EXPECT_EQ(progress.text, L"Counting samples");
    EXPECT_EQ(progress.total, 6u);
    EXPECT_EQ(progress.last.load(), 6u);
    EXPECT_EQ(progress.finishes, 2); // the build's distribution and the count
}

TEST_F(StoreTest, FalseVisitorStopsTheWalk)
{
    Build(3, 2);
    FrameBufferSample* const first = AddAt(0, 0, 3, 2);
    AddAt(0, 0, 3, 2);
    std::vector<FrameBufferSample*> seen;
    EXPECT_FALSE(ForEachFrameBufferSample(
        frameBuffer,
        [&](FrameBufferSample* sample) {
            seen.push_back(sample);
            return false;
        },
        L"Walking"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], first);
}

TEST_F(StoreTest, RebuildMovesKeptSamplesAndDeletesTheRest)
{
    Build(4, 4);
    for (std::uint64_t y = 0; y < 4; ++y) {
        for (std::uint64_t x = 0; x < 4; ++x) {
            AddAt(x, y, 4, 4, x < 2); // the samples that leave carry trees
            if (x == 3)
                AddAt(x, y, 4, 4);
        }
    }
    DistributeSamples(frameBuffer, 4, 4, Pixel::Region(2, 0, 4, 4));
    EXPECT_EQ(heap->BytesAllocated(), heap->BytesFreed()); // the leaving samples were deleted

    const Grid<PixelSample>& pixels = frameBuffer.GetPixels();
    ASSERT_EQ(pixels.GetWidth(), 2u);
    ASSERT_EQ(pixels.GetHeight(), 4u);
    EXPECT_EQ(pixels.At(0, 0).centre, Vector2(0.625f, 0.875f));
    EXPECT_EQ(pixels.At(1, 0).centre, Vector2(0.875f, 0.875f));
    GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
    const VoronoiGrid& voronoi = sampler.GetMergedVoronoiGrid();
    for (std::uint64_t y = 0; y < 4; ++y) {
        for (std::uint64_t x = 0; x < 2; ++x) {
            ASSERT_EQ(pixels.At(x, y).samples.size(), x == 1 ? 2u : 1u);
            EXPECT_EQ(pixels.At(x, y).samples[0]->GetPosition().x, (static_cast<float>(x) + 2.5f) / 4.0f);
            // Each newly filled cell is a centre of its own.
            EXPECT_EQ(voronoi.At(x, y), (VoronoiDistanceReference{reinterpret_cast<std::uint64_t>(&pixels.At(x, y)), 0}));
        }
    }
}

TEST_F(StoreTest, EdgePositions)
{
    Build(4, 4);
    AddAtPosition({0.5f, 0.0f}, 2, 3); // v = 0 is the bottom row
    AddAtPosition({0.5f, 1.0f}, 2, 0, true); // v = 1 lies above row 0
    DistributeSamples(frameBuffer, 4, 4, Pixel::Region(0, 0, 4, 4));
    EXPECT_EQ(frameBuffer.GetPixels().At(2, 3).samples.size(), 1u);
    EXPECT_TRUE(frameBuffer.GetPixels().At(2, 0).samples.empty());
    EXPECT_EQ(heap->BytesAllocated(), heap->BytesFreed());
}

TEST_F(StoreTest, CollapseAndDeletePasses)
{
    Build(3, 2);
    FrameBufferSample* const traced = AddAt(1, 1, 3, 2, true);
    AddAt(2, 0, 3, 2);
    CollapseAllSamples(frameBuffer);
    EXPECT_EQ(traced->GetAllocator(), nullptr);
    EXPECT_EQ(traced->GetColour(0), Colour(1.0f));
    EXPECT_EQ(progress.text, L"Collapsing");

    GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
    sampler.SetComputed(1, 1);
    Grid<PixelSample>& pixels = frameBuffer.GetPixels();
    for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i)
        pixels.Data()[i].updated = false;
    DeleteAllSamples(frameBuffer);
    EXPECT_EQ(progress.text, L"Deleting samples");
    for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i) {
        EXPECT_TRUE(pixels.Data()[i].samples.empty());
        EXPECT_TRUE(pixels.Data()[i].updated);
    }
    EXPECT_FALSE(sampler.IsComputed(1, 1));
}

} // namespace
