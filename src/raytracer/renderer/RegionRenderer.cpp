#include "renderer/RegionRenderer.h"

#include "foundation/Logstream.h"
#include "foundation/ParallelFor.h"
#include "foundation/Prefetch.h"
#include "foundation/StringConversions.h"
#include "foundation/Team.h"
#include "framebuffer/AverageSampleColour.h"
#include "framebuffer/DisplayConversion.h"
#include "framebuffer/Filter.h"
#include "framebuffer/FrameBufferProgress.h"
#include "framebuffer/FrameBufferStore.h"
#include "framebuffer/PixelToneMapping.h"
#include "framebuffer/SampleMemoryLimit.h"
#include "framebuffer/SampleTracer.h"
#include "output/AutomaticExposure.h"
#include "output/FramebufferImage.h"
#include "output/ToneMapperHolder.h"
#include "output/canvas/MainCanvas.h"
#include "platform/Heap.h"
#include "renderer/GlobalIllumination.h"
#include "scene/FramebufferLock.h"
#include "scene/RenderSettings.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <optional>
#include <utility>

namespace Orvex {

namespace {

constexpr std::uint64_t kMaximumBatch = 250000;
constexpr std::uint64_t kReportInterval = 1024;

// A part of the overall progress fraction, from first to second.
using FractionRange = std::pair<float, float>;

// Begins a progress task on the sink for the scope, when there is a sink.
class ScopedProgress {
public:
    ScopedProgress(FrameBufferProgress* progress, const std::wstring& text, std::uint64_t total,
                   std::optional<FractionRange> range = std::nullopt)
        : progress_(progress)
    {
        if (progress_ == nullptr)
            return;
        if (range)
            progress_->BeginInRange(text, total, range->first, range->second);
        else
            progress_->Begin(text, total);
    }
    ~ScopedProgress()
    {
        if (progress_ != nullptr) {
            progress_->SetProgress(total_);
            progress_->Finish();
        }
    }
    ScopedProgress(const ScopedProgress&) = delete;
    ScopedProgress& operator=(const ScopedProgress&) = delete;

    void SetTotal(std::uint64_t total) { total_ = total; }
    void Report(std::uint64_t done) const
    {
        if (progress_ != nullptr)
            progress_->SetProgress(done);
    }

private:
    FrameBufferProgress* progress_;
    std::uint64_t total_ = 0;
};

// The part of the region's sampling that tracing the pending positions covers. A region is
// sampled in seven stages of about the current stage's size: the random one and six guided ones.
std::optional<FractionRange> TracingRange(const GuidedSampler& sampler, std::uint64_t pending)
{
    constexpr std::int64_t kStages = GuidedSampler::kGuidedStages + 1;
    const auto stage = static_cast<std::int64_t>(sampler.GetStageSize());
    if (stage <= 0)
        return std::nullopt;
    const auto count = static_cast<std::int64_t>(pending);
    const std::int64_t done =
        (kStages - sampler.GetPassesLeft()) * stage - count - static_cast<std::int64_t>(sampler.GetRemaining());
    const auto whole = static_cast<float>(kStages * stage);
    return FractionRange{static_cast<float>(done) / whole, static_cast<float>(done + count) / whole};
}

} // namespace

RegionRenderer::RegionRenderer(FrameBufferProgress* progress)
    : frameBuffer_(progress),
      displayColours_(GuidedSampler::kDefaultWidth, GuidedSampler::kDefaultHeight),
      floatColours_(GuidedSampler::kDefaultWidth, GuidedSampler::kDefaultHeight),
      filter_(std::make_shared<MitchellFilter>(1.8f, 1.8f))
{
    DistributeSamples(GuidedSampler::kDefaultWidth, GuidedSampler::kDefaultHeight);
}

RegionRenderer::~RegionRenderer()
{
    // Nothing reads the colours any more.
    coloursPending_ = false;
    DeleteSamples();
}

void RegionRenderer::SetMemoryLimit(std::optional<std::int32_t> megabytes)
{
    memoryLimit_ = SampleMemoryLimit(GetRenderSettings(), megabytes, memoryLimit_);
}

void RegionRenderer::DeleteSamples()
{
    if (frameBuffer_.GetPixels().GetCellCount() == 0)
        return;
    ResolvePendingColours();
    const std::lock_guard lock(pixelMutex_);
    DeleteAllSamples(frameBuffer_);
    ForgetColourSums();
    frameBuffer_.GetGuidedSampler().SetResolvedColours(nullptr);
}

void RegionRenderer::DistributeSamples(std::uint32_t width, std::uint32_t height)
{
    std::optional<Pixel::Region> padded = GetRenderSettings().GetPaddedRenderRegion();
    const std::optional<Pixel::Region> requested = padded;
    const Pixel::Region region = Pixel::Region::ClipToOptional(width, height, padded);
    const Grid<PixelSample>& pixels = frameBuffer_.GetPixels();
    if (region == frameBuffer_.GetGuidedSampler().GetRegion() && width == displayColours_.GetWidth() &&
        height == displayColours_.GetHeight() && region.maxX - region.minX == pixels.GetWidth() &&
        region.maxY - region.minY == pixels.GetHeight())
        return;
    ResolvePendingColours();
    {
        // A save on another thread must not read a grid that is being replaced.
        const std::lock_guard lock(pixelMutex_);
        displayColours_.Resize(width, height);
        floatColours_.Resize(width, height);
        Orvex::DistributeSamples(frameBuffer_, width, height, requested);
        colourSums_.Resize(pixels.GetWidth(), pixels.GetHeight());
        ForgetColourSums();
    }
    SetGlobalPixelStep({1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)});
}

void RegionRenderer::RestartSampling()
{
    ResolvePendingColours();
    fullyTraced_ = false;
    batchSize_ = 500;
    pending_.clear();
    frameBuffer_.GetGuidedSampler().Reset(ReadSamplingLimits(GetRenderSettings()));
    // The reset forgets which pixels hold computed colours.
    frameBuffer_.GetUpdatedPixels().NoteAll();
}

void RegionRenderer::ClearDisplay()
{
    ResolvePendingColours();
    if (const std::shared_ptr<Canvas::CanvasBase> canvas = Canvas::GetMainCanvas())
        Canvas::ClearDisplayWords(*canvas, displayColours_.GetWidth(), displayColours_.GetHeight());
    displayColours_.Fill(Colour(0.0f, 0.0f, 0.0f, 1.0f));
    frameBuffer_.GetGuidedSampler().SetResolvedColours(nullptr);
}

void RegionRenderer::GenerateSamples()
{
    const std::uint64_t count = GetProcessorCount() * batchSize_;
    pending_.reserve(count);
    GuidedSampler& sampler = frameBuffer_.GetGuidedSampler();
    // Only a canvas shows the sampler's diagnostics.
    sampler.SetDiagnosticsShown(Canvas::GetMainCanvas() != nullptr);
    sampler.NextPositions(pending_, count);
    pendingInTileOrder_ = sampler.LastPositionsInTileOrder();
    GetLogstream() << "Generated " << pending_.size() << " samples" << std::endl;
}

bool RegionRenderer::TracePass(const TraceContext& context)
{
    if (fullyTraced_)
        return false;
    if (pending_.empty())
        GenerateSamples();
    GuidedSampler& sampler = frameBuffer_.GetGuidedSampler();
    if (pending_.empty()) {
        // A stage that handed out nothing: the next pass moves on to the following one.
        fullyTraced_ = sampler.IsFinished();
        return !fullyTraced_;
    }
    Logstream& log = GetLogstream();
    log << "Ray tracing..." << std::endl;
    if (!pendingInTileOrder_)
        SortIntoTileOrder(pending_, sampler.GetImageWidth(), sampler.GetImageHeight(), sortBuffer_);
    const std::uint64_t count = pending_.size();
    std::vector<Vector2> untraced;
    {
        SampleTracer tracer(frameBuffer_, context, Heap::Create());
        ScopedProgress progress(frameBuffer_.GetProgress(), L"Ray tracing", count, TracingRange(sampler, count));
        progress.SetTotal(count);
        // After a worker failed nothing more is traced: a worker's state may be half-way, and
        // the failure goes on to the render loop.
        std::atomic<bool> failed{false};
        try {
            const std::vector<IndexRange> runs = TracingRuns(count);
            ParallelForDynamic(runs.size(), [&](std::uint64_t run) {
                const std::uint64_t end = runs[run].end;
                for (std::uint64_t i = runs[run].begin; i < end; ++i) {
                    if (failed.load(std::memory_order_relaxed))
                        return;
                    try {
                        tracer.Trace(pending_[i]);
                    } catch (...) {
                        failed.store(true, std::memory_order_relaxed);
                        throw;
                    }
                    if (i % kReportInterval == 0)
                        progress.Report(i);
                }
            });
        } catch (...) {
            tracer.Abandon();
            throw;
        }
        log << "Ray tracing... done" << std::endl;
        tracer.CollectPending(untraced);
        tracedCount_ += count - untraced.size();
    }
    // The list keeps its pages for the next pass's positions.
    pending_.assign(untraced.begin(), untraced.end());
    pendingInTileOrder_ = false;
    fullyTraced_ = pending_.empty() && sampler.IsFinished();
    return !fullyTraced_;
}

void RegionRenderer::CollapseSamples()
{
    if (frameBuffer_.GetPixels().GetCellCount() == 0)
        return;
    ResolvePendingColours();
    CollapseAllSamples(frameBuffer_);
    if (HasGICache())
        GetGlobalIllumination()->ClearLightCutCache();
}

void RegionRenderer::UpdatePixels(PixelUpdate update)
{
    Grid<PixelSample>& pixels = frameBuffer_.GetPixels();
    // Resolving what updates left pending reports nothing: those updates reported.
    ScopedProgress progress(update == PixelUpdate::Pending ? nullptr : frameBuffer_.GetProgress(), L"Updating pixels",
                            pixels.GetCellCount());
    progress.SetTotal(pixels.GetCellCount());
    if (!automaticExposure_)
        UpdateAutomaticExposure();
    const std::lock_guard lock(pixelMutex_);
    GuidedSampler& sampler = frameBuffer_.GetGuidedSampler();
    const Pixel::Region& region = sampler.GetRegion();
    // Fetched once: the active mapper is shared by every pixel of the update.
    const std::shared_ptr<const ToneMapper> toneMapper = GetPixelToneMapper();
    const SampleAdjustments adjustments(element_, toneMapper.get());
    const SumsBasis basis{toneMapper.get(), adjustments.element, adjustments.affectsBackground,
                          adjustments.saturation, adjustments.contrast};
    // Colours resolved later come out as they would have now while the sums stay as they are.
    // The stamps are set aside batch by batch and stamped in that order, so that centres at
    // equal distances keep their order.
    if (update == PixelUpdate::Stamp && basis == sumsBasis_ && colourSums_.GetWidth() == pixels.GetWidth() &&
        colourSums_.GetHeight() == pixels.GetHeight()) {
        sampler.GetStamper().Defer();
        coloursPending_ = true;
        return;
    }
    coloursPending_ = false;
    if (!(basis == sumsBasis_)) {
        sumsBasis_ = basis;
        ForgetColourSums();
    }
    if (colourSums_.GetWidth() != pixels.GetWidth() || colourSums_.GetHeight() != pixels.GetHeight()) {
        colourSums_.Resize(pixels.GetWidth(), pixels.GetHeight());
        ForgetColourSums();
    }
    const std::uint32_t generation = sumsGeneration_;
    // Takes the pixel's colours and clears its updated flag, written only when set so that the
    // lines of pixels computed for the first time without samples stay clean.
    const auto resolve = [&](PixelSample& pixel, std::uint64_t column, std::uint64_t row) {
        const std::uint64_t x = region.minX + column, y = region.minY + row;
        if (!pixel.updated && sampler.IsComputed(x, y))
            return;
        sampler.SetComputed(x, y);
        if (pixel.updated)
            pixel.updated = false;
        // An empty pixel's sums stay as they are: its next sample finds them stale or empty.
        if (pixel.samples.empty()) {
            displayColours_.At(x, y) = floatColours_.At(x, y) = Colour(0.0f, 0.0f, 0.0f, 0.0f);
            return;
        }
        PixelColourSums& sums = colourSums_.At(column, row);
        // Samples are only ever appended, until a pass deletes them all.
        if (sums.generation != generation || sums.count > pixel.samples.size()) {
            sums = PixelColourSums();
            sums.generation = generation;
        }
        AddSampleColours(pixel, adjustments, sums);
        const Colour clamped = FinishAverage(pixel, adjustments, sums.clamped);
        displayColours_.At(x, y) = clamped;
        // Samples the clamp left as they were give both forms the same sums.
        floatColours_.At(x, y) =
            SameSums(sums.clamped, sums.unclamped) ? clamped : FinishAverage(pixel, adjustments, sums.unclamped);
    };
    const std::uint64_t width = pixels.GetWidth();
    const PixelSample* const cells = pixels.Data();
    // Pixels in memory order load ahead in two stages: the cell and its colour lines 2 x kAhead
    // pixels ahead of the resolve; kAhead ahead, what the pixel's sums have yet to add, which
    // is found from the cell and the sums loaded before.
    constexpr std::size_t kAhead = 2 * PixelSample::kPrefetchDistance;
    const auto prefetchCell = [&](std::uint64_t index) {
        const std::uint64_t column = index % width, row = index / width;
        Prefetch(cells + index);
        Prefetch(&colourSums_.At(column, row));
        Prefetch(&displayColours_.At(region.minX + column, region.minY + row));
        Prefetch(&floatColours_.At(region.minX + column, region.minY + row));
    };
    const auto prefetchRecords = [&](std::uint64_t index) {
        const PixelColourSums& sums = colourSums_.At(index % width, index / width);
        cells[index].PrefetchRecordsAfter(sums.generation == generation ? sums.count : 0);
    };
    const auto resolveRow = [&](std::uint64_t row) {
        const std::uint64_t start = row * width;
        for (std::uint64_t column = 0; column < width; ++column) {
            if (column + 2 * kAhead < width)
                prefetchCell(start + column + 2 * kAhead);
            if (column + kAhead < width)
                prefetchRecords(start + column + kAhead);
            resolve(pixels.At(column, row), column, row);
        }
    };
    // A band's noted pixels, in memory order.
    const auto resolveNoted = [&](const std::vector<std::uint64_t>& noted) {
        for (std::size_t i = 0; i < noted.size(); ++i) {
            if (i + 2 * kAhead < noted.size())
                prefetchCell(noted[i + 2 * kAhead]);
            if (i + kAhead < noted.size())
                prefetchRecords(noted[i + kAhead]);
            const std::uint64_t index = noted[i], column = index % width, row = index / width;
            resolve(pixels.At(column, row), column, row);
        }
    };
    VoronoiStamper& stamper = sampler.GetStamper();
    // The stamps set aside go first, in their order.
    stamper.ApplyDeferred();
    // Band by band of rows: the resolve writes only the colours of its band's pixels, which
    // stay within a few pages of each grid, and the stamps only its band's Voronoi cells. Each
    // worker's notes are first sorted into the bands, while the stamps are sorted; each band
    // then sets its notes' bits in a map of its rows, one word per 64 pixels of a row, and
    // takes them in memory order, clearing them.
    const bool stamping = stamper.Take();
    const std::uint64_t stampLists = stamping ? stamper.ListCount() : 0;
    // Every row, or else only the pixels that filing flagged: every other one is computed and
    // unchanged.
    const UpdatedPixels& updated = frameBuffer_.GetUpdatedPixels();
    const bool walkRows = updated.AreAll();
    const std::uint64_t noteLists = walkRows ? 0 : updated.ListCount();
    const std::uint64_t bands = stamper.BandCount();
    noteBands_.resize(std::max<std::size_t>(noteBands_.size(), noteLists * bands));
    bandNotes_.resize(std::max<std::size_t>(bandNotes_.size(), bands));
    const std::uint64_t wordsPerRow = (width + 63) / 64;
    // All clear between updates; sized anew with the grid.
    if (notedWords_.size() != wordsPerRow * pixels.GetHeight())
        notedWords_.assign(wordsPerRow * pixels.GetHeight(), 0);
    if (stampLists + noteLists != 0)
        ParallelForDynamic(stampLists + noteLists, [&](std::uint64_t task) {
            if (task < stampLists) {
                stamper.SortList(task);
                return;
            }
            std::vector<PixelSample*>* const byBand = &noteBands_[(task - stampLists) * bands];
            for (std::uint64_t band = 0; band < bands; ++band)
                byBand[band].clear();
            for (PixelSample* const pixel : updated.Notes(task - stampLists))
                byBand[stamper.BandOf(static_cast<std::uint64_t>(pixel - cells) / width)].push_back(pixel);
        });
    // Bands handed out one at a time: a worker the shared machine holds up delays no others.
    ParallelForDynamic(bands, [&](std::uint64_t band) {
        const IndexRange rows = stamper.BandRows(band);
        if (walkRows)
            for (std::uint64_t row = rows.begin; row < rows.end; ++row)
                resolveRow(row);
        if (noteLists != 0) {
            for (std::uint64_t list = 0; list < noteLists; ++list)
                for (const PixelSample* const pixel : noteBands_[list * bands + band]) {
                    const auto index = static_cast<std::uint64_t>(pixel - cells);
                    const std::uint64_t column = index % width;
                    notedWords_[index / width * wordsPerRow + column / 64] |= std::uint64_t{1} << (column % 64);
                }
            std::vector<std::uint64_t>& noted = bandNotes_[band];
            noted.clear();
            for (std::uint64_t row = rows.begin; row < rows.end; ++row)
                for (std::uint64_t word = 0; word < wordsPerRow; ++word) {
                    std::uint64_t& bits = notedWords_[row * wordsPerRow + word];
                    for (; bits != 0; bits &= bits - 1)
                        noted.push_back(row * width + word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)));
                }
            resolveNoted(noted);
        }
        if (stamping)
            stamper.StampBand(band);
    });
    // Each band's fill reads the colours of centres in other bands, so it follows every band's
    // resolve.
    const bool fill = sampler.BeginVoronoiFill();
    ParallelForDynamic(bands, [&](std::uint64_t band) {
        const IndexRange rows = stamper.BandRows(band);
        for (std::uint64_t row = rows.begin; row < rows.end; ++row) {
            if (fill)
                sampler.FillVoronoiRow(row, displayColours_, floatColours_);
            if (row * width % kReportInterval == 0)
                progress.Report(row * width);
        }
    });
    // The contrast measurement may take the averages of the beauty image from here.
    sampler.SetResolvedColours(adjustments.element == 0 ? &displayColours_ : nullptr);
}

void RegionRenderer::SetUpdatedFlags()
{
    Grid<PixelSample>& pixels = frameBuffer_.GetPixels();
    ParallelFor(0, pixels.GetHeight(), [&](std::uint64_t row) {
        for (std::uint64_t column = 0; column < pixels.GetWidth(); ++column)
            pixels.At(column, row).updated = true;
    });
    frameBuffer_.GetUpdatedPixels().NoteAll();
}

void RegionRenderer::UpdateDisplay()
{
    // The frame's last update resolves, for what follows the frame.
    const bool read = fullyTraced_ || Canvas::GetMainCanvas() != nullptr || !colourReaders_ || colourReaders_();
    UpdatePixels(read ? PixelUpdate::Resolve : PixelUpdate::Stamp);
    if (!coloursPending_) {
        PushToCanvas(std::nullopt);
        ForgetNotes();
    }
    batchSize_ = std::min<std::uint64_t>(kMaximumBatch, static_cast<std::uint64_t>(static_cast<double>(batchSize_) * 1.2));
    // The update's own closing line, after the pixel task's.
    if (FrameBufferProgress* const progress = frameBuffer_.GetProgress())
        progress->Finish();
}

void RegionRenderer::ResolvePendingColours()
{
    if (!coloursPending_)
        return;
    UpdatePixels(PixelUpdate::Pending);
    ForgetNotes();
}

void RegionRenderer::ForgetNotes()
{
    // The update cleared the flags of the pixels it took; their notes go with them.
    const std::lock_guard lock(pixelMutex_);
    frameBuffer_.GetUpdatedPixels().Clear();
}

void RegionRenderer::PushToCanvas(std::optional<std::int32_t> mode)
{
    // Without a canvas nobody reads the display words.
    const std::shared_ptr<Canvas::CanvasBase> canvas = Canvas::GetMainCanvas();
    if (!canvas)
        return;
    ResolvePendingColours();
    const std::optional<Pixel::Region>& renderRegion = GetRenderSettings().GetRenderRegion();
    std::vector<std::uint32_t> words;
    Pixel::Region full;
    {
        const std::lock_guard lock(pixelMutex_);
        BuildDisplayImage(frameBuffer_.GetGuidedSampler(), displayColours_, *filter_,
                          mode.value_or(diagnosticsMode_), renderRegion, words);
        full = Pixel::Region(0, 0, displayColours_.GetWidth(), displayColours_.GetHeight());
    }
    Canvas::ShowDisplayWords(*canvas, words, full, renderRegion);
}

void RegionRenderer::RefilterAll()
{
    ResolvePendingColours();
    SetUpdatedFlags();
    ForgetColourSums();
}

void RegionRenderer::SetFilter(std::shared_ptr<const Filter> filter)
{
    if (filter.get() != filter_.get())
        filter_ = std::move(filter);
}

std::shared_ptr<const Filter> RegionRenderer::GetFilter() const
{
    return filter_;
}

void RegionRenderer::UpdateAutomaticExposure()
{
    if (!GetRenderSettings().GetAutoExposureEnabled())
        return;
    automaticExposure_ = AutomaticExposureValue();
    if (automaticExposure_ && *automaticExposure_ != ToneMapperHolder::GetAutomaticExposure()) {
        SetToneMapperAutomaticExposure(*automaticExposure_);
        RefilterAll();
    }
}

bool RegionRenderer::SaveFramebuffer(const std::wstring& path, bool alpha)
{
    // The pixel lock keeps the render thread from writing or replacing the colour grids while
    // another thread saves them; it comes first, as everywhere else.
    const std::lock_guard pixelLock(pixelMutex_);
    const std::lock_guard correctionLock(GetFramebufferLock());
    const std::lock_guard saveLock(saveMutex_);
    return SaveFramebufferImage(path, alpha, displayColours_, floatColours_, *filter_, tracedCount_.exchange(0));
}

SampleCountRecord RegionRenderer::CountSamples()
{
    SampleCountRecord counts;
    Orvex::CountSamples(frameBuffer_, counts, L"Counting samples");
    return counts;
}

void RegionRenderer::SetActiveElement(std::int32_t diagnosticsMode, std::int32_t element)
{
    diagnosticsMode_ = diagnosticsMode;
    element_ = element;
}

} // namespace Orvex
