#include "framebuffer/GuidedSampler.h"

#include "foundation/ImagePlaneGenerators.h"
#include "foundation/ParallelFor.h"
#include "framebuffer/ContrastFilter.h"
#include "framebuffer/NumericOverflow.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace Orvex {

namespace {

// Samples in the 3 x 3 window around an image pixel, cells outside the grid counting 0, over 9.
struct DensityFilter {
    Pixel::Position corner;

    float operator()(const Grid<PixelSample>& pixels, std::uint64_t x, std::uint64_t y) const
    {
        const std::uint64_t cx = x - corner.x;
        const std::uint64_t cy = y - corner.y;
        std::uint64_t samples = 0;
        for (std::uint64_t j = cy - 1; j != cy + 2; ++j) {
            for (std::uint64_t i = cx - 1; i != cx + 2; ++i) {
                if (pixels.Contains(i, j))
                    samples += pixels.At(i, j).samples.size();
            }
        }
        return static_cast<float>(samples) * (1.0f / 9.0f);
    }
};

// The random stage's per-pixel cap: the maximum truncated to 16 bits, at least 1.
std::uint16_t RandomStageCap(float maximum)
{
    const float whole = std::trunc(maximum);
    if (whole <= -1.0f)
        LogNumericOverflow(NumericOverflow::Negative);
    else if (whole >= 65536.0f)
        LogNumericOverflow(NumericOverflow::Positive);
    const auto wide = std::isfinite(whole) ? static_cast<std::int64_t>(std::clamp(whole, -0x1p62f, 0x1p62f)) : 0;
    const auto cap = static_cast<std::uint16_t>(wide);
    return std::max<std::uint16_t>(cap, 1);
}

// The value truncated toward zero to 32 bits; beyond them the nearest limit, with the
// overflow warning (NaN: 0).
std::int32_t TruncateTo32Bits(float value)
{
    if (std::isnan(value)) {
        LogNumericOverflow(NumericOverflow::Unknown);
        return 0;
    }
    if (value >= 0x1p31f) {
        LogNumericOverflow(NumericOverflow::Positive);
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < -0x1p31f) {
        LogNumericOverflow(NumericOverflow::Negative);
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

float SmallestComponent(const Colour& c)
{
    return std::min(std::min(c.r, c.g), std::min(c.b, c.a));
}

float LargestComponent(const Vector4& v)
{
    return std::max(std::max(v.x, v.y), std::max(v.z, v.w));
}

// Row y of a grid, when it has one, to value.
template <class T>
void ClearRow(Grid<T>& grid, std::uint64_t y, const T& value)
{
    if (y >= grid.GetHeight())
        return;
    T* const row = &grid.At(0, y);
    std::fill(row, row + grid.GetWidth(), value);
}

} // namespace

float StageBudget(float target, std::uint16_t count)
{
    const float b = target - static_cast<float>(count);
    return b > 1.0f && count == 0 ? 1.0f : b;
}

SamplingLimits ReadSamplingLimits(const RenderSettings& settings)
{
    return {settings.GetMinSamples(), settings.GetMaxSamples(), SmallestComponent(settings.GetContrastThreshold())};
}

GuidedSampler::GuidedSampler(const Grid<PixelSample>& pixels_, std::optional<Pixel::Region> region_,
                             const SamplingLimits& limits)
    : region(Pixel::Region::ClipToOptional(kDefaultWidth, kDefaultHeight, region_)), stamper(pixels_), pixels(pixels_)
{
    ResizeGrids();
    Reset(limits);
}

GuidedSampler::~GuidedSampler() = default;

void GuidedSampler::ResizeGrids()
{
    const std::uint64_t w = RegionWidth();
    const std::uint64_t h = RegionHeight();
    // Each grid constructs its new cells on the worker team.
    density.Resize(w, h);
    contrast.Resize(w, h);
    computed.Resize(w, h);
    diagnostics.Resize(region);
    budget.Resize(w, h);
    counts.Resize(w, h);
    stamper.Resize(w, h);
    flatBudgetCap.reset();
}

void GuidedSampler::SetSize(std::uint32_t width, std::uint32_t height, std::optional<Pixel::Region> region_)
{
    imageWidth = width;
    imageHeight = height;
    tileOrder = TileOrderKeys(width, height);
    region = Pixel::Region::ClipToOptional(width, height, region_);
    ResizeGrids();
    ClearGrids();
}

void GuidedSampler::ClearGrids()
{
    // One pass over the rows clears them all: a render restart waits for it.
    ParallelFor(0, RegionHeight(), [this](std::uint64_t y) {
        ClearRow(density, y, 0.0f);
        ClearRow(contrast, y, Vector4());
        ClearRow(computed, y, char{0});
        ClearRow(budget, y, 0.0f);
        ClearRow(counts, y, std::uint16_t{0});
    });
    flatBudgetCap.reset();
    stamper.Clear();
    densityMeasured = false;
}

void GuidedSampler::ClearComputedFlags()
{
    computed.Fill(0);
}

void GuidedSampler::Reset(const SamplingLimits& limits)
{
    ClearGrids();
    passesLeft = kGuidedStages;
    scale = 64.0f;
    contrastThreshold = limits.contrastThreshold;
    minimumSamples = limits.minimumSamples;
    maximumSamples = limits.maximumSamples;
    const float pixelCount = static_cast<float>(RegionWidth() * RegionHeight());
    const std::int32_t size = TruncateTo32Bits(pixelCount * minimumSamples);
    ResetGenerator(size > 0 ? static_cast<std::uint64_t>(size) : 0);
    exhausted = false;
}

void GuidedSampler::ResetGenerator(std::uint64_t size)
{
    randomStage = true;
    finished = false;
    randomHanded = 0;
    generator = MakeRandomOrderGenerator(counts, static_cast<int>(imageWidth), static_cast<int>(imageHeight), region,
                                         size, RandomStageCap(maximumSamples), &drawBuffers);
    stageSize = size;
}

void GuidedSampler::Restart()
{
    finished = false;
    passesLeft = kGuidedStages;
    scale = 64.0f;
    if (!randomStage)
        Rebuild();
}

bool GuidedSampler::NextPosition(Vector2& position)
{
    if (!EnterStage())
        return false;
    const bool found = generator->Next(position);
    if (!found)
        exhausted = true;
    else
        HandedOut(1);
    return found;
}

std::uint64_t GuidedSampler::NextPositions(PositionList& out, std::uint64_t count)
{
    lastInTileOrder = false;
    if (count == 0 || !EnterStage())
        return 0;
    const std::uint64_t handed = generator->NextBatch(out, count);
    lastInTileOrder = generator->LastBatchInTileOrder();
    if (handed < count)
        exhausted = true;
    HandedOut(handed);
    return handed;
}

void GuidedSampler::HandedOut(std::uint64_t handed)
{
    if (handed == 0)
        return;
    // The counts grew, and a guided stage took units off the budget.
    flatBudgetCap.reset();
    if (randomStage)
        randomHanded += handed;
}

bool GuidedSampler::EnterStage()
{
    if (finished)
        return false;
    if (exhausted) {
        if (passesLeft-- == 0) {
            finished = true;
            return false;
        }
        scale = std::ldexp(1.0f, passesLeft);
        Rebuild();
    }
    return true;
}

void GuidedSampler::Rebuild()
{
    exhausted = false;
    randomStage = false;
    Update();
    generator = MakeGuidedGenerator(counts, static_cast<int>(imageWidth), static_cast<int>(imageHeight), budget,
                                    region, totalBudget);
    stageSize = totalBudget;
}

void GuidedSampler::Update()
{
    const VoronoiGrid& nearest = GetMergedVoronoiGrid();
    // With a cap of the minimum every target is the minimum, whatever the contrast (its side is
    // never below the minimum). The measurement is then read only by a display of it and by the
    // first samples of a stage that hands out positions.
    if (!diagnosticsShown && StageCap() <= minimumSamples) {
        UpdateBudget();
        if (totalBudget > 0)
            Measure(nearest);
        return;
    }
    Measure(nearest);
    UpdateBudget();
}

void GuidedSampler::Measure(const VoronoiGrid& nearest)
{
    density.ApplyFilter(pixels, DensityFilter{region.Min()}, region);
    if (resolvedColours != nullptr) {
        const ResolvedAverages resolved{*resolvedColours, computed, region.minX, region.minY};
        MakeWeberContrastFilter(density, &resolved)->Apply(nearest, contrast);
    } else {
        MakeWeberContrastFilter(density)->Apply(nearest, contrast);
    }
    densityMeasured = true;
}

float GuidedSampler::StageCap() const
{
    const float p = passesLeft < 2 ? 1.0f : static_cast<float>(passesLeft);
    return std::max(minimumSamples, maximumSamples / p);
}

float GuidedSampler::PixelBudget(std::uint64_t x, std::uint64_t y, float cap, float sensitivity) const
{
    const float c = LargestComponent(contrast.At(x, y));
    const float target = std::min(cap, std::max(minimumSamples, c / sensitivity));
    return StageBudget(target, counts.At(x, y));
}

void GuidedSampler::UpdateBudget()
{
    const float cap = StageCap(), sensitivity = contrastThreshold * scale;
    // A cap of the minimum makes every target the cap, so the contrast need not be read, and
    // a stage that follows one with the same cap and handed out nothing has its budget already.
    const bool flat = cap <= minimumSamples;
    if (flat && flatBudgetCap == cap)
        return;
    budget.Resize(RegionWidth(), RegionHeight());
    std::vector<std::uint64_t> rowSums(budget.GetHeight(), 0);
    ParallelFor(0, budget.GetHeight(), [&](std::uint64_t y) {
        std::uint64_t sum = 0;
        for (std::uint64_t x = 0; x < budget.GetWidth(); ++x) {
            const float b = flat ? StageBudget(cap, counts.At(x, y)) : PixelBudget(x, y, cap, sensitivity);
            budget.At(x, y) = b;
            if (b >= 1.0f)
                sum += static_cast<std::uint64_t>(b);
        }
        rowSums[y] = sum;
    });
    totalBudget = static_cast<std::uint32_t>(std::accumulate(rowSums.begin(), rowSums.end(), std::uint64_t{0}));
    flatBudgetCap = flat ? std::optional<float>(cap) : std::nullopt;
}

std::int64_t GuidedSampler::StampRadius(const Pixel::Position& local) const
{
    constexpr auto kWidest = static_cast<float>(VoronoiStamper::kWidestStamp);
    if (densityMeasured)
        return static_cast<std::int64_t>(std::min(kWidest, 5.0f * std::sqrt(1.0f / density.At(local))));
    // The random stage spreads its positions evenly, so their mean density bounds how far a
    // new centre can be the nearest one. Without it every first sample of the stage would
    // stamp the widest disc, some 13,000 cells each. Radius 2 at least, so that the pixel still
    // becomes a centre.
    const auto pixelCount = static_cast<float>(RegionWidth() * RegionHeight());
    const float spread = randomStage ? static_cast<float>(randomHanded) / pixelCount : 0.0f;
    return static_cast<std::int64_t>(std::clamp(5.0f * std::sqrt(1.0f / spread), 2.0f, kWidest));
}

void GuidedSampler::StampFirstSample(const PixelSample& pixel, std::uint64_t x, std::uint64_t y)
{
    const std::optional<Pixel::Position> local = ToRegionPosition(x, y);
    if (!local)
        return;
    const std::int64_t r = StampRadius(*local);
    if (r < 2)
        return;
    stamper.Note(tileOrder.PixelKey(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                 static_cast<std::uint32_t>(local->x), static_cast<std::uint32_t>(local->y), static_cast<std::int32_t>(r),
                 &pixel);
}

const VoronoiGrid& GuidedSampler::GetMergedVoronoiGrid()
{
    stamper.Apply();
    return stamper.GetGrid();
}

Colour GuidedSampler::VoronoiColourLookup(std::uint64_t x, std::uint64_t y, const Grid<Colour>& colours)
{
    const Colour none(0.0f, 0.0f, 0.0f, 0.0f);
    const std::optional<Pixel::Position> local = ToRegionPosition(x, y);
    if (!local)
        return none;
    const VoronoiDistanceReference& cell = GetMergedVoronoiGrid().At(*local);
    if (cell.distance == VoronoiDistanceReference::kUnknown)
        return none;
    if (cell.IsCentre())
        return colours.At(x, y);
    return colours.At(CentreOf(cell));
}

Pixel::Position GuidedSampler::CentreOf(const VoronoiDistanceReference& cell) const
{
    const auto width = static_cast<std::uint32_t>(RegionWidth());
    const auto reference = static_cast<std::uint32_t>(cell.reference);
    return {reference % width + region.minX, reference / width + region.minY};
}

bool GuidedSampler::BeginVoronoiFill()
{
    // Without written colours every pixel already holds what the fill would give it.
    if (!colourWritten.load(std::memory_order_relaxed))
        return false;
    colourWritten.store(false, std::memory_order_relaxed);
    fillRound = colourRound;
    colourRound = colourRound == kLastRound ? 1 : static_cast<char>(colourRound + 1);
    return true;
}

void GuidedSampler::FillVoronoiRow(std::uint64_t row, Grid<Colour>& display, Grid<Colour>& floats) const
{
    const Colour none(0.0f, 0.0f, 0.0f, 0.0f);
    const std::uint64_t width = RegionWidth(), y = region.minY + row;
    const VoronoiDistanceReference* const cells = &stamper.GetGrid().At(0, row);
    const char* const rowRounds = &computed.At(0, row);
    // A centre's round, by the cell index its neighbours refer to it with.
    const char* const centreRounds = computed.Data();
    // A centre's cell in the image-sized grids: its region index moved by the region's corner
    // and by the columns beside the region on the rows above it, without a division when the
    // region is as wide as the image.
    const std::uint64_t gridWidth = display.GetWidth(), corner = region.minY * gridWidth + region.minX;
    const auto imageIndex = [&](std::uint32_t reference) {
        const std::uint64_t rowsAbove = gridWidth == width ? 0 : reference / width;
        return reference + rowsAbove * (gridWidth - width) + corner;
    };
    for (std::uint64_t column = 0; column < width; ++column) {
        const VoronoiDistanceReference& cell = cells[column];
        // A pixel that holds samples keeps its own colour.
        if (cell.IsCentre())
            continue;
        const std::uint64_t x = region.minX + column;
        if (cell.distance == VoronoiDistanceReference::kUnknown) {
            if (rowRounds[column] == fillRound)
                display.At(x, y) = floats.At(x, y) = none;
            continue;
        }
        const auto reference = static_cast<std::uint32_t>(cell.reference);
        if (rowRounds[column] != fillRound && centreRounds[reference] != fillRound)
            continue;
        const std::uint64_t centre = imageIndex(reference);
        display.At(x, y) = display.Data()[centre];
        floats.At(x, y) = floats.Data()[centre];
    }
}

bool GuidedSampler::IsInFirstHalfOfRandomStage() const
{
    return randomStage && stageSize / 2 < generator->Remaining();
}

Pixel::Position GuidedSampler::IndexToPosition(std::uint64_t index) const
{
    const auto width = static_cast<std::uint32_t>(RegionWidth());
    const auto i = static_cast<std::uint32_t>(index);
    return {region.minX + i % width, region.minY + i / width};
}

std::optional<Pixel::Position> GuidedSampler::ToRegionPosition(std::uint64_t x, std::uint64_t y) const
{
    if (!region.Contains({x, y}))
        return std::nullopt;
    return Local(x, y);
}

} // namespace Orvex
