#pragma once
// The render thread's pixel worker: the frame buffer of the current region, the image-sized
// grids of resolved pixel colours, the positions still to be traced, the reconstruction filter
// and the display selection. Locks, outermost first: the pixel lock, the framebuffer lock (the
// colour correction's), the save lock. Each tracing pass takes positions from the guided sampler and
// traces them on the worker team; the display update turns the new samples into pixel colours.
#include "foundation/Colour.h"
#include "foundation/Grid.h"
#include "foundation/ImagePlaneSampleGenerator.h"
#include "foundation/TileOrder.h"
#include "foundation/Vector.h"
#include "framebuffer/AverageSampleColour.h"
#include "framebuffer/FrameBuffer.h"
#include "renderer/RegionRendering.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {

class FrameBufferProgress;

class RegionRenderer final : public RegionRendering {
public:
    // A 720 x 405 image over the render settings' region, a Mitchell filter of width 1.8.
    explicit RegionRenderer(FrameBufferProgress* progress);
    ~RegionRenderer() override;
    RegionRenderer(const RegionRenderer&) = delete;
    RegionRenderer& operator=(const RegionRenderer&) = delete;

    void SetMemoryLimit(std::optional<std::int32_t> megabytes) override;
    void DeleteSamples() override;
    void DistributeSamples(std::uint32_t width, std::uint32_t height) override;
    void RestartSampling() override;
    void ClearDisplay() override;
    bool TracePass(const TraceContext& context) override;
    void CollapseSamples() override;
    void UpdateDisplay() override;
    void ResolvePendingColours() override;
    void RefilterAll() override;
    void SetFilter(std::shared_ptr<const Filter> filter) override;
    std::shared_ptr<const Filter> GetFilter() const override;
    void UpdateAutomaticExposure() override;
    bool SaveFramebuffer(const std::wstring& path, bool alpha) override;
    SampleCountRecord CountSamples() override;
    void SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element) override;

    void GenerateSamples();
    // What an update of the pixels does: resolve the colours of the pixels flagged since the
    // last resolve; or only set the first samples' stamps aside, the colours left pending,
    // unless what they are resolved with changed; or resolve the pending colours without a
    // progress task.
    enum class PixelUpdate { Resolve, Stamp, Pending };
    void UpdatePixels(PixelUpdate update);
    // Whether anything but the main canvas reads the colours between two display updates, asked
    // at each update; set while no update runs (before the render thread starts, or while it
    // waits for a scene). While nothing reads them, an update without a canvas only sets its
    // stamps aside, and the colours are resolved when a step needs them: a save on the render
    // thread, a scene change, a canvas, the frame's last update. The contrast of a stage change
    // averages the pixels flagged since their last resolve itself. Unset, something always
    // reads them.
    void SetColourReaders(std::function<bool()> readsBetweenUpdates) { colourReaders_ = std::move(readsBetweenUpdates); }
    // The display words of the image for a diagnostics mode (the current one when none), handed
    // to the main canvas when there is one.
    void PushToCanvas(std::optional<std::int32_t> mode);
    // Runs `reader` under the pixel lock, so that no new region resizes or frees the grids and
    // the pixel lists while another thread (the window's snapshots and pixel reports) reads them.
    template <typename Reader>
    decltype(auto) ReadPixels(Reader&& reader)
    {
        const std::lock_guard lock(pixelMutex_);
        return reader();
    }

    std::optional<std::uint64_t> GetMemoryLimit() const { return memoryLimit_; }
    std::uint64_t GetBatchSize() const { return batchSize_; }
    std::uint64_t GetTracedCount() const { return tracedCount_; }
    bool IsFullyTraced() const { return fullyTraced_; }
    std::size_t GetPendingCount() const { return pending_.size(); }
    FrameBuffer& GetFrameBuffer() { return frameBuffer_; }
    const FrameBuffer& GetFrameBuffer() const { return frameBuffer_; }
    const Grid<Colour>& GetDisplayColours() const { return displayColours_; }
    const Grid<Colour>& GetFloatColours() const { return floatColours_; }

private:
    // Sets every pixel's updated flag.
    void SetUpdatedFlags();
    // Every pixel's colour sums start again at its next update.
    void ForgetColourSums() { ++sumsGeneration_; }
    // The updated pixels' notes, once their colours are resolved.
    void ForgetNotes();

    // What the sums were formed with; other adjustments make every pixel sum again.
    struct SumsBasis {
        const ToneMapper* toneMapper = nullptr;
        int element = 0;
        bool affectsBackground = false;
        float saturation = 0.0f;
        float contrast = 1.0f;
        bool operator==(const SumsBasis&) const = default;
    };

    FrameBuffer frameBuffer_;
    std::optional<float> automaticExposure_;
    Grid<Colour> displayColours_;
    Grid<Colour> floatColours_;
    // Per pixel of the region: the running sums of its sample colours, so that an update adds
    // only the samples that arrived since the last one.
    Grid<PixelColourSums> colourSums_;
    std::uint32_t sumsGeneration_ = 1;
    SumsBasis sumsBasis_;
    PositionList pending_;
    // Whether the pending positions came from the sampler in tile order.
    bool pendingInTileOrder_ = false;
    // The tile sort's working copies of the pending positions, kept from pass to pass.
    TileSortBuffer sortBuffer_;
    // Per worker's notes of updated pixels, per band of rows: the band's noted pixels; kept
    // from update to update.
    std::vector<std::vector<PixelSample*>> noteBands_;
    // Per band of rows: the indices of its noted pixels in memory order; kept likewise.
    std::vector<std::vector<std::uint64_t>> bandNotes_;
    // The noted pixels' bits, one word per 64 pixels of a row; clear between updates.
    std::vector<std::uint64_t> notedWords_;
    std::mutex pixelMutex_;
    std::mutex saveMutex_;
    bool fullyTraced_ = false;
    std::function<bool()> colourReaders_;
    // Display updates left samples whose colours are not resolved yet; render thread only.
    bool coloursPending_ = false;
    std::optional<std::uint64_t> memoryLimit_;
    std::uint64_t batchSize_ = 200;
    std::atomic<std::uint64_t> tracedCount_{0};
    std::shared_ptr<const Filter> filter_;
    std::atomic<std::int32_t> element_{0};
    std::atomic<std::int32_t> diagnosticsMode_{6};
};

} // namespace Orvex
