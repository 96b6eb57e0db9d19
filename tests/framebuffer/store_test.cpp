/*
 * Runs the passes that work on a whole frame buffer: laying out the pixel grid for an image
 * region, then walking, counting, collapsing and deleting the stored samples. Samples are put
 * straight into cells, with colours numbered in order of addition, so that a test can tell which
 * one it finds where. DistributeSamples has to run first because it gives the grid its cells; run
 * again, it files the samples by position into the new region and drops those outside. A recording
 * progress object shows the text, total and end of each pass.
 */
#include "framebuffer/FrameBuffer.h"
#include "framebuffer/FrameBufferProgress.h"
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
    // Atomic so that several threads may report at once; the value stored last is the one that
    // stays.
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

    // A sample at the centre of image pixel (x, y) of a W x H image, filed into its cell; its
    // colour tells the samples apart.
    StoredSample AddAt(std::uint64_t x, std::uint64_t y, std::uint32_t w, std::uint32_t h)
    {
        // Rows count downwards while v runs upwards, hence the subtraction. Pixel (2, 0) of a 3 x
        // 2 image gives u = 2.5 / 3 = 0.833 and v = 1 - 0.5 / 2 = 0.75.
        const Vector2 position((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                               1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
        return AddAtPosition(position, x, y);
    }
    StoredSample AddAtPosition(const Vector2& position, std::uint64_t x, std::uint64_t y)
    {
        // Braced initialisers are evaluated left to right, so the flag sees the number already
        // raised: the first sample gets colour 1 and no flag, the second colour 2 and the flag.
        const StoredSample sample{position, Colour(static_cast<float>(++added)), added % 2 == 0};
        frameBuffer.GetPixels().At(x, y).AddSample(sample);
        return sample;
    }

    int added = 0;
    // Must stay ahead of the frame buffer, which is given its address: members are destroyed in
    // reverse order, so the progress object outlives its user.
    RecordingProgress progress;
    FrameBuffer frameBuffer{&progress};
};

TEST_F(StoreTest, EmptyGridPassesDoNothing)
{
    Build(0, 0);
    int calls = 0;
    // With no cells the walk reports true, because no visitor refused.
    EXPECT_TRUE(ForEachFrameBufferSample(
        frameBuffer, [&](const StoredSample&) { return ++calls > 0; }, L"Walking"));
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
    // Pixels are counted whether or not they hold samples: 3 * 2 = 6 cells, against 5 samples with
    // two of them in one cell.
    EXPECT_EQ(counts.counters[PixelSampleKind], 6u);
    EXPECT_EQ(counts.counters[PrimarySampleKind], 5u);
    EXPECT_EQ(progress.text, L"Counting samples");
    // Progress is measured in cells, not samples.
    EXPECT_EQ(progress.total, 6u);
    EXPECT_EQ(progress.last.load(), 6u);
    EXPECT_EQ(progress.finishes, 2); // the build's distribution and the count
}

TEST_F(StoreTest, FalseVisitorStopsTheWalk)
{
    Build(3, 2);
    const StoredSample first = AddAt(0, 0, 3, 2);
    AddAt(0, 0, 3, 2);
    std::vector<StoredSample> seen;
    // The first cell holds two samples, so the walk has to stop inside a cell and not merely
    // before the next one.
    EXPECT_FALSE(ForEachFrameBufferSample(
        frameBuffer,
        [&](const StoredSample& sample) {
            seen.push_back(sample);
            return false;
        },
        L"Walking"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].colour, first.colour);
}

TEST_F(StoreTest, RebuildMovesKeptSamplesAndDropsTheRest)
{
    Build(4, 4);
    // Expected samples by cell of the later 2 x 4 grid, where image column 2 becomes column 0.
    // Image pixel (3, 3) lands in entry (3 - 2) + 3 * 2 = 7.
    std::vector<std::vector<StoredSample>> kept(8);
    for (std::uint64_t y = 0; y < 4; ++y) {
        for (std::uint64_t x = 0; x < 4; ++x) {
            const StoredSample sample = AddAt(x, y, 4, 4);
            if (x >= 2)
                kept[(x - 2) + y * 2].push_back(sample);
            if (x == 3)
                kept[1 + y * 2].push_back(AddAt(x, y, 4, 4));
        }
    }
    // A two-colour sample after a one-colour one: both keep their element-1 answers.
    frameBuffer.GetPixels().At(3, 3).AddSample(kept[7][1], Colour(0.25f));
    // The end corner is exclusive: columns 2 and 3 remain, with all four rows.
    DistributeSamples(frameBuffer, 4, 4, Pixel::Region(2, 0, 4, 4));

    const Grid<PixelSample>& pixels = frameBuffer.GetPixels();
    ASSERT_EQ(pixels.GetWidth(), 2u);
    ASSERT_EQ(pixels.GetHeight(), 4u);
    // Centres stay in coordinates of the whole image. Cell (0, 0) is image pixel (2, 0), so u =
    // 2.5 / 4 = 0.625 and v = 1 - 0.5 / 4 = 0.875.
    EXPECT_EQ(pixels.At(0, 0).centre, Vector2(0.625f, 0.875f));
    EXPECT_EQ(pixels.At(1, 0).centre, Vector2(0.875f, 0.875f));
    GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
    const VoronoiGrid& voronoi = sampler.GetMergedVoronoiGrid();
    for (std::uint64_t y = 0; y < 4; ++y) {
        for (std::uint64_t x = 0; x < 2; ++x) {
            const PixelSample& pixel = pixels.At(x, y);
            const std::vector<StoredSample>& expected = kept[x + y * 2];
            // The two-colour sample added last to image pixel (3, 3) is not in the expected lists,
            // so that cell holds one more.
            ASSERT_EQ(pixel.samples.size(), expected.size() + (x == 1 && y == 3 ? 1 : 0));
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(pixel.samples[i].position, expected[i].position);
                EXPECT_EQ(pixel.samples[i].colour, expected[i].colour);
                EXPECT_EQ(pixel.samples[i].leftTheScene, expected[i].leftTheScene);
            }
            // Each newly filled cell is a centre of its own.
            EXPECT_EQ(voronoi.At(x, y), (VoronoiDistanceReference{reinterpret_cast<std::uint64_t>(&pixels.At(x, y)), 0}));
        }
    }
    const PixelSample& mixed = pixels.At(1, 3);
    EXPECT_EQ(mixed.GetColour(0, 1), kept[7][0].colour);
    EXPECT_EQ(mixed.GetColour(2, 1), Colour(0.25f));
    EXPECT_EQ(mixed.GetColour(2, 0), kept[7][1].colour);
}

TEST_F(StoreTest, EdgePositions)
{
    Build(4, 4);
    AddAtPosition({0.5f, 0.0f}, 2, 3); // v = 0 is the bottom row
    AddAtPosition({0.5f, 1.0f}, 2, 0); // v = 1 lies above row 0
    DistributeSamples(frameBuffer, 4, 4, Pixel::Region(0, 0, 4, 4));
    // The position decides, not the cell the sample was in: the bottom edge is kept in the last
    // row, while the top edge is dropped. Tracing treats v = 1 differently and files it in row 0.
    EXPECT_EQ(frameBuffer.GetPixels().At(2, 3).samples.size(), 1u);
    EXPECT_TRUE(frameBuffer.GetPixels().At(2, 0).samples.empty());
}

TEST_F(StoreTest, CollapseAndDeletePasses)
{
    Build(3, 2);
    const StoredSample first = AddAt(1, 1, 3, 2);
    AddAt(2, 0, 3, 2);
    CollapseAllSamples(frameBuffer);
    EXPECT_EQ(progress.text, L"Collapsing");
    EXPECT_EQ(progress.last.load(), 6u);
    EXPECT_EQ(frameBuffer.GetPixels().At(1, 1).samples[0].colour, first.colour);

    GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
    sampler.SetComputed(1, 1);
    Grid<PixelSample>& pixels = frameBuffer.GetPixels();
    // Lowered in every cell, including the empty ones, so that the check after the delete proves
    // that the pass raised each flag.
    for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i)
        pixels.Data()[i].updated = false;
    // Gives the delete pass a second-colour list to empty; the other samples here have one colour.
    pixels.At(2, 0).AddSample(first, Colour(0.5f));
    const StoredSample* const storage = pixels.At(1, 1).samples.data();
    DeleteAllSamples(frameBuffer);
    EXPECT_EQ(progress.text, L"Deleting samples");
    for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i) {
        EXPECT_TRUE(pixels.Data()[i].samples.empty());
        EXPECT_TRUE(pixels.Data()[i].noBackgroundColours.empty());
        EXPECT_TRUE(pixels.Data()[i].updated);
    }
    EXPECT_FALSE(sampler.IsComputed(1, 1));
    // The next frame's samples go where this frame's were.
    AddAt(1, 1, 3, 2);
    EXPECT_EQ(pixels.At(1, 1).samples.data(), storage);
}

} // namespace
