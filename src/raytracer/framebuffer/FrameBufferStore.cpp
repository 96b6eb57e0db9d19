/*
 * Runs whole-grid passes over the framebuffer's pixels on the worker team. WalkPixels is the
 * common row-by-row loop behind visiting, re-filing and deleting, while counting runs its own loop
 * over single cells. A scoped progress object brackets each pass, so the sink sees a begin and a
 * finish around the parallel work. DistributeSamples is the one that replaces the grid: it sizes
 * the guided sampler, fills a new grid from the old one and swaps the two at the end.
 */
#include "framebuffer/FrameBufferStore.h"

#include "foundation/ParallelFor.h"
#include "foundation/Team.h"
#include "framebuffer/FrameBuffer.h"
#include "framebuffer/FrameBufferProgress.h"
#include "framebuffer/GuidedSampler.h"

#include <atomic>
#include <vector>

namespace Orvex {

namespace {

constexpr std::uint64_t kProgressInterval = 1024;

// The progress task of one pass, finished however the pass ends.
class SafeScopedProgressUpdate {
public:
    SafeScopedProgressUpdate(FrameBufferProgress* sink_, const std::wstring& text, std::uint64_t total_)
        : sink(sink_), total(total_)
    {
        if (sink != nullptr)
            sink->Begin(text, total);
    }
    // Reports the full total even when a visitor stopped the walk early, so the task ends complete
    // in the sink.
    ~SafeScopedProgressUpdate()
    {
        if (sink == nullptr)
            return;
        sink->SetProgress(total);
        sink->Finish();
    }
    // A copy would finish the same task a second time.
    SafeScopedProgressUpdate(const SafeScopedProgressUpdate&) = delete;
    SafeScopedProgressUpdate& operator=(const SafeScopedProgressUpdate&) = delete;

    // Takes the index of the cell just handled, not a shared tally, so workers need no common
    // counter and values may arrive out of order. In a grid 512 wide, cell (0, 2) has index 1024
    // and is reported; cell (1, 2) is not.
    void Reached(std::uint64_t done) const
    {
        if (sink != nullptr && total != 0 && done % kProgressInterval == 0)
            sink->SetProgress(done);
    }

private:
    FrameBufferProgress* sink;
    std::uint64_t total;
};

// Every pixel, rows handed out to the workers; false when a visit answered false (every row
// then stops at its next pixel).
template <class Visit>
bool WalkPixels(FrameBuffer& frameBuffer, const Visit& visit, const std::wstring& text)
{
    Grid<PixelSample>& pixels = frameBuffer.GetPixels();
    const std::uint64_t width = pixels.GetWidth();
    const SafeScopedProgressUpdate progress(frameBuffer.GetProgress(), text, pixels.GetCellCount());
    std::atomic<bool> result{true};
    ParallelForDynamic(pixels.GetHeight(), [&](std::uint64_t row) {
        // Relaxed order is enough because the flag only ends the loops early and no other data is
        // read on the strength of it.
        for (std::uint64_t x = 0; x < width && result.load(std::memory_order_relaxed); ++x) {
            if (!visit(pixels.At(x, row)))
                result = false;
            progress.Reached(x + row * width);
        }
    });
    return result;
}

// A cache line per worker, so counting workers share none.
struct alignas(64) WorkerCounts {
    SampleCountRecord record;
};

} // namespace

bool ForEachFrameBufferSample(FrameBuffer& frameBuffer, const FrameBufferSampleVisitor& visitor,
                              const std::wstring& text)
{
    return WalkPixels(
        frameBuffer, [&visitor](const PixelSample& pixel) { return pixel.VisitSamples(visitor); }, text);
}

bool OldSampleDistributor::operator()(const PixelSample& pixel, std::size_t i) const
{
    const Vector2& position = pixel.samples[i].position;
    // Image-plane v grows upwards while rows count downwards. In a 640 x 480 image the position
    // (0.5, 0.25) gives column 320 and fy 120, hence row 480 - 120 - 1 = 359.
    const auto px = static_cast<std::uint64_t>(static_cast<float>(imageWidth) * position.x);
    const auto fy = static_cast<std::uint64_t>(static_cast<float>(imageHeight) * position.y);
    // A sample on the top edge (v = 1) wraps below zero and so lies outside every region.
    const std::uint64_t py = imageHeight - fy - 1;
    if (region.Contains({px, py})) {
        PixelSample& cell = target.At(px - region.minX, py - region.minY);
        // Workers on different old rows can file into the same new cell, so the count returned by
        // the call itself picks the first sample. The stamp takes image coordinates, whereas the
        // cell was found relative to the region's corner.
        if (cell.AddSampleOf(pixel, i).count == 1)
            guidedSampler.StampFirstSample(cell, px, py);
    }
    return true;
}

bool DistributeOldSamples(FrameBuffer& frameBuffer, const OldSampleDistributor& distributor,
                          const std::wstring& text)
{
    WalkPixels(
        frameBuffer,
        [&distributor](const PixelSample& pixel) {
            for (std::size_t i = 0; i < pixel.samples.size(); ++i)
                distributor(pixel, i);
            return true;
        },
        text);
    return true;
}

void InitPixelCentres(std::uint64_t row, Grid<PixelSample>& target, const Pixel::Region& region, float inverseWidth,
                      float inverseHeight)
{
    // Inverts the mapping in OldSampleDistributor. With a height of 4, image row 0 gets v = 1 -
    // 0.5 / 4 = 0.875, and a sample there files back into row 4 - 3 - 1 = 0.
    const float v = 1.0f - (static_cast<float>(region.minY + row) + 0.5f) * inverseHeight;
    for (std::uint64_t i = 0; i < region.maxX - region.minX; ++i)
        target.At(i, row).centre = {(static_cast<float>(region.minX + i) + 0.5f) * inverseWidth, v};
}

void DistributeSamples(FrameBuffer& frameBuffer, std::uint32_t width, std::uint32_t height,
                       std::optional<Pixel::Region> region)
{
    GuidedSampler& sampler = frameBuffer.GetGuidedSampler();
    // Comes first because it clips the region that sizes the new grid and clears the sampler's
    // grids, which would otherwise wipe the stamps noted during distribution.
    sampler.SetSize(width, height, std::move(region));
    const Pixel::Region& covered = sampler.GetRegion();
    Grid<PixelSample> target(covered.maxX - covered.minX, covered.maxY - covered.minY);
    const float inverseWidth = 1.0f / static_cast<float>(width);
    const float inverseHeight = 1.0f / static_cast<float>(height);
    ParallelFor(0, target.GetHeight(), [&](std::uint64_t row) {
        InitPixelCentres(row, target, covered, inverseWidth, inverseHeight);
    });
    DistributeOldSamples(frameBuffer, OldSampleDistributor{target, sampler, covered, width, height},
                         L"Distributing samples");
    // Waits until the pass is over, since the pass reads the old grid. Swapping exchanges the cell
    // buffers without moving cells, so the cell pointers handed to the stamper stay valid; the old
    // cells are freed with target on return.
    frameBuffer.GetPixels().Swap(target);
    // Every pixel of the new grid is updated.
    frameBuffer.GetUpdatedPixels().NoteAll();
}

void CountSamples(FrameBuffer& frameBuffer, SampleCountRecord& counts, const std::wstring& text)
{
    const Grid<PixelSample>& pixels = frameBuffer.GetPixels();
    const SafeScopedProgressUpdate progress(frameBuffer.GetProgress(), text, pixels.GetCellCount());
    std::vector<WorkerCounts> workers(GetProcessorCount());
    ParallelForDynamic(pixels.GetCellCount(), [&](std::uint64_t i) {
        // Each worker adds to its own record without locking, which needs every worker index to be
        // below GetProcessorCount(). A pixel with 3 samples adds 1 to the pixel count and 3 to the
        // primary count.
        SampleCountRecord& record = workers[static_cast<std::size_t>(CurrentWorkerIndex())].record;
        record.Add(PixelSampleKind);
        record.counters[PrimarySampleKind] += pixels.Data()[i].samples.size();
        progress.Reached(i);
    });
    // Merged once the loop is done, on top of whatever the caller's counts already held.
    for (const WorkerCounts& worker : workers)
        counts += worker.record;
}

void CollapseAllSamples(FrameBuffer& frameBuffer)
{
    const std::uint64_t cells = frameBuffer.GetPixels().GetCellCount();
    if (cells == 0)
        return;
    // Begun and finished at once: the task's log line stays.
    const SafeScopedProgressUpdate progress(frameBuffer.GetProgress(), L"Collapsing", cells);
}

void DeleteAllSamples(FrameBuffer& frameBuffer)
{
    if (frameBuffer.GetPixels().GetCellCount() == 0)
        return;
    WalkPixels(
        frameBuffer,
        [](PixelSample& pixel) {
            pixel.ClearSamples();
            return true;
        },
        L"Deleting samples");
    // Resets the computed flags alone: the sampler's counts, budget and stamps stay until Reset or
    // SetSize clears them.
    frameBuffer.GetGuidedSampler().ClearComputedFlags();
    frameBuffer.GetUpdatedPixels().NoteAll();
}

} // namespace Orvex
