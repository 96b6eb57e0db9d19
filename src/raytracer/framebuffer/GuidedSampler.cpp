#include "framebuffer/GuidedSampler.h"

#include "foundation/ImagePlaneGenerators.h"
#include "foundation/ParallelFor.h"
#include "foundation/Team.h"
#include "framebuffer/ContrastFilter.h"
#include "framebuffer/NumericOverflow.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include <smmintrin.h>

namespace Orvex {

namespace {

// The Voronoi grid is stamped in bands of rows, each band's tiles this many columns wide.
constexpr std::int64_t kBandRows = 16;
constexpr std::int64_t kTileColumns = 16;
// The widest stamp's radius.
constexpr std::int64_t kWidestStamp = 65;

// floor(sqrt(n)) for the squared distances a stamp reaches, 0 <= n <= kWidestStamp^2.
using SquareRoots = std::array<std::uint8_t, kWidestStamp * kWidestStamp + 1>;

const SquareRoots& GetSquareRoots()
{
    static const SquareRoots table = [] {
        SquareRoots roots{};
        for (std::size_t n = 0; n < roots.size(); ++n)
            roots[n] = static_cast<std::uint8_t>(std::floor(std::sqrt(static_cast<double>(n))));
        return roots;
    }();
    return table;
}

// The largest of the four lanes.
std::int32_t LargestLane(__m128i v)
{
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

// One row segment of a stamp, four cells at a time: the cells of columns [left, right] take the
// centre where they are at least as far from their own, the centre's own cell excepted.
// `distances` and `cells` start at the segment, whose first cell is `firstColumn` from the
// centre. Gives the farthest distance of the whole segment after it.
std::int32_t StampSegment(std::int32_t* distances, VoronoiDistanceReference* cells, std::uint64_t centreIndex,
                          std::int32_t rowSquared, std::int32_t firstColumn, std::int32_t left, std::int32_t right)
{
    const __m128i low = _mm_set1_epi32(left - 1), high = _mm_set1_epi32(right + 1);
    const __m128i rows = _mm_set1_epi32(rowSquared), zero = _mm_setzero_si128();
    __m128i farthest = zero;
    for (std::int32_t quad = 0; quad < kTileColumns; quad += 4) {
        const __m128i j = _mm_add_epi32(_mm_set1_epi32(firstColumn + quad), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i squared = _mm_add_epi32(rows, _mm_mullo_epi32(j, j));
        auto* const at = reinterpret_cast<__m128i*>(distances + quad);
        const __m128i old = _mm_loadu_si128(at);
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(j, low), _mm_cmpgt_epi32(high, j));
        const __m128i keep = _mm_or_si128(_mm_cmpgt_epi32(squared, old), _mm_cmpeq_epi32(squared, zero));
        const __m128i take = _mm_andnot_si128(keep, inside);
        const __m128i now = _mm_blendv_epi8(old, squared, take);
        farthest = _mm_max_epi32(farthest, now);
        auto mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(take)));
        if (mask == 0)
            continue;
        _mm_storeu_si128(at, now);
        for (; mask != 0; mask &= mask - 1) {
            const std::int32_t lane = quad + std::countr_zero(mask);
            const std::int32_t column = firstColumn + lane;
            cells[lane] = {centreIndex, rowSquared + column * column};
        }
    }
    return LargestLane(farthest);
}

// The largest of a block's kBandRows segment bounds.
std::int32_t LargestOfBlock(const std::int32_t* bounds)
{
    static_assert(kBandRows == 16);
    const auto* const at = reinterpret_cast<const __m128i*>(bounds);
    return LargestLane(_mm_max_epi32(_mm_max_epi32(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                     _mm_max_epi32(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3))));
}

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

GuidedSampler::GuidedSampler(const Grid<PixelSample>& pixels_, std::optional<Pixel::Region> region_)
    : region(Pixel::Region::ClipToOptional(kDefaultWidth, kDefaultHeight, region_)), pixels(pixels_)
{
    noted.resize(GetProcessorCount());
    banded.resize(noted.size());
    ResizeGrids();
    Reset();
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
    display.Resize(w, h);
    budget.Resize(w, h);
    counts.Resize(w, h);
    voronoi.Resize(w, h);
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
        ClearRow(voronoi, y, VoronoiDistanceReference());
        ClearRow(computed, y, char{0});
        ClearRow(budget, y, 0.0f);
        ClearRow(counts, y, std::uint16_t{0});
    });
    flatBudgetCap.reset();
    for (StampList& list : noted)
        list.stamps.clear();
    ForgetDeferredStamps();
    for (BandedStamps& list : banded)
        for (std::vector<Stamp>& band : list.bands)
            band.clear();
    blockFarthest.assign(StampBandCount() * TileCount(), VoronoiDistanceReference::kUnknown);
    farthest.assign(blockFarthest.size() * kBandRows, VoronoiDistanceReference::kUnknown);
    // The last band's rows past the grid's, at 0 so that a block's bound is the largest of all
    // its segments'.
    if (!blockFarthest.empty()) {
        const std::uint64_t lastRows = RegionHeight() - (StampBandCount() - 1) * kBandRows;
        for (std::uint64_t block = blockFarthest.size() - TileCount(); block < blockFarthest.size(); ++block)
            std::fill(farthest.begin() + static_cast<std::ptrdiff_t>(block * kBandRows + lastRows),
                      farthest.begin() + static_cast<std::ptrdiff_t>((block + 1) * kBandRows), 0);
    }
    // The columns past the grid's, never stamped, at 0 so that they leave the bounds exact.
    const std::uint64_t stride = TileCount() * kTileColumns;
    distances.assign(RegionHeight() * stride, 0);
    for (std::uint64_t y = 0; y < RegionHeight(); ++y)
        std::fill_n(&distances[y * stride], RegionWidth(), VoronoiDistanceReference::kUnknown);
    unapplied = false;
    densityMeasured = false;
}

void GuidedSampler::ClearComputedFlags()
{
    computed.Fill(0);
}

void GuidedSampler::Reset()
{
    ClearGrids();
    passesLeft = kGuidedStages;
    scale = 64.0f;
    const RenderSettings& settings = GetRenderSettings();
    contrastThreshold = SmallestComponent(settings.GetContrastThreshold());
    minimumSamples = settings.GetMinSamples();
    maximumSamples = settings.GetMaxSamples();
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

std::uint64_t GuidedSampler::TileCount() const
{
    return (voronoi.GetWidth() + kTileColumns - 1) / kTileColumns;
}

std::int64_t GuidedSampler::StampRadius(const Pixel::Position& local) const
{
    constexpr auto kWidest = static_cast<float>(kWidestStamp);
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
    // Read first, so that stamping workers do not keep writing the shared line.
    if (!unapplied.load(std::memory_order_relaxed))
        unapplied.store(true, std::memory_order_relaxed);
    const auto px = static_cast<std::uint32_t>(local->x);
    const auto py = static_cast<std::uint32_t>(local->y);
    noted[static_cast<std::size_t>(CurrentWorkerIndex())].stamps.push_back(
        {tileOrder.PixelKey(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), px, py,
         static_cast<std::int32_t>(r), &pixel});
}

void GuidedSampler::StampRows(const Stamp& stamp, std::int64_t firstRow, std::int64_t endRow)
{
    const auto width = static_cast<std::int64_t>(voronoi.GetWidth());
    const auto height = static_cast<std::int64_t>(voronoi.GetHeight());
    const std::int64_t r = stamp.radius;
    const auto px = static_cast<std::int64_t>(stamp.x);
    const auto py = static_cast<std::int64_t>(stamp.y);
    const auto centreIndex = static_cast<std::uint64_t>(px + py * width);
    const auto tiles = static_cast<std::int64_t>(TileCount());
    const std::int64_t stride = tiles * kTileColumns;
    if (py >= firstRow && py < endRow) {
        voronoi.At(stamp.x, stamp.y) = {reinterpret_cast<std::uint64_t>(stamp.pixel), 0};
        distances[static_cast<std::size_t>(py * stride + px)] = 0;
    }
    // The disc clipped to the grid and to the band's rows asked for.
    const std::int64_t top = std::max({-r, -py, firstRow - py});
    const std::int64_t bottom = std::min({r, height - 1 - py, endRow - 1 - py});
    if (top > bottom)
        return;
    const SquareRoots& roots = GetSquareRoots();
    const auto reach = static_cast<std::int32_t>(r * r);
    // The row nearest the centre holds the disc's widest columns and each block's nearest cells.
    const std::int64_t nearestRow = std::clamp<std::int64_t>(0, top, bottom);
    const std::int64_t nearestSquared = nearestRow * nearestRow;
    const auto w = static_cast<std::int64_t>(roots[static_cast<std::size_t>(reach - nearestSquared)]);
    const std::int64_t firstColumn = std::max(-w, -px), lastColumn = std::min(w, width - 1 - px);
    const std::int64_t firstBlock = firstRow / kBandRows * tiles;
    // Block by block of the band: a cell farther from the centre than every cell of its block,
    // or of its row segment, is from its own nearest centre keeps its centre, so the disc
    // shrinks to the block's bound and then to each segment's.
    for (std::int64_t tile = (px + firstColumn) / kTileColumns; tile * kTileColumns <= px + lastColumn; ++tile) {
        const std::int64_t tileLeft = tile * kTileColumns - px, tileRight = tileLeft + kTileColumns - 1;
        const std::int64_t dx = std::max<std::int64_t>({0, tileLeft, -tileRight});
        const auto block = static_cast<std::size_t>(firstBlock + tile);
        const std::int64_t near = std::min(reach, blockFarthest[block]) - dx * dx;
        if (near < nearestSquared)
            continue;
        const auto rowReach = static_cast<std::int64_t>(roots[static_cast<std::size_t>(near)]);
        std::int32_t* const bounds = &farthest[block * kBandRows];
        for (std::int64_t i = std::max(top, -rowReach); i <= std::min(bottom, rowReach); ++i) {
            const auto rowSquared = static_cast<std::int32_t>(i * i);
            std::int32_t& bound = bounds[py + i - firstRow];
            const std::int32_t within = std::min(reach, bound) - rowSquared;
            if (static_cast<std::int64_t>(within) < dx * dx)
                continue;
            const auto half = static_cast<std::int64_t>(roots[static_cast<std::size_t>(within)]);
            const std::int64_t left = std::max(-half, tileLeft);
            const std::int64_t right = std::min({half, width - 1 - px, tileRight});
            const auto y = static_cast<std::uint64_t>(py + i);
            const auto column = static_cast<std::uint64_t>(tile * kTileColumns);
            bound = StampSegment(&distances[y * static_cast<std::uint64_t>(stride) + column], &voronoi.At(column, y),
                                 centreIndex, rowSquared, static_cast<std::int32_t>(tileLeft),
                                 static_cast<std::int32_t>(left), static_cast<std::int32_t>(right));
        }
        blockFarthest[block] = LargestOfBlock(bounds);
    }
}

void GuidedSampler::ApplyStamps()
{
    ApplyDeferredStamps();
    if (TakeStamps())
        StampNoted();
}

void GuidedSampler::StampNoted()
{
    ParallelFor(0, StampListCount(), [this](std::uint64_t list) { SortStampList(list); });
    ParallelForDynamic(StampBandCount(), [this](std::uint64_t band) { StampBand(band); });
}

void GuidedSampler::DeferStamps()
{
    if (!TakeStamps())
        return;
    std::vector<StampList> batch;
    if (!spareBatches.empty()) {
        batch.swap(spareBatches.back());
        spareBatches.pop_back();
    }
    batch.resize(noted.size());
    for (std::size_t list = 0; list < noted.size(); ++list) {
        batch[list].stamps.swap(noted[list].stamps);
        deferredCount += batch[list].stamps.size();
    }
    deferredStamps.push_back(std::move(batch));
}

void GuidedSampler::ApplyDeferredStamps()
{
    if (deferredStamps.empty())
        return;
    // A pixel takes a first sample once between two applications: samples are deleted only
    // after one.
    if (deferredCount == RegionWidth() * RegionHeight()) {
        MakeEveryPixelACentre();
    } else {
        // Each batch in the noted lists' place, the lists noted since kept aside meanwhile.
        for (std::vector<StampList>& batch : deferredStamps) {
            noted.swap(batch);
            StampNoted();
            noted.swap(batch);
        }
    }
    ForgetDeferredStamps();
}

void GuidedSampler::ForgetDeferredStamps()
{
    for (std::vector<StampList>& batch : deferredStamps) {
        for (StampList& list : batch)
            list.stamps.clear();
        spareBatches.push_back(std::move(batch));
    }
    deferredStamps.clear();
    deferredCount = 0;
}

void GuidedSampler::MakeEveryPixelACentre()
{
    const std::uint64_t width = RegionWidth(), stride = TileCount() * kTileColumns;
    ParallelFor(0, RegionHeight(), [&](std::uint64_t y) {
        for (std::uint64_t x = 0; x < width; ++x)
            voronoi.At(x, y) = {reinterpret_cast<std::uint64_t>(&pixels.At(x, y)), 0};
        std::fill_n(&distances[y * stride], width, 0);
    });
    std::fill(farthest.begin(), farthest.end(), 0);
    std::fill(blockFarthest.begin(), blockFarthest.end(), 0);
}

bool GuidedSampler::TakeStamps()
{
    if (!unapplied.load(std::memory_order_relaxed))
        return false;
    unapplied = false;
    return true;
}

void GuidedSampler::SortStampList(std::uint64_t list)
{
    // A worker meets its pixels in pass order, so its notes are mostly in tile order already.
    std::vector<Stamp>& stamps = noted[list].stamps;
    const auto before = [](const Stamp& a, const Stamp& b) { return a.key < b.key; };
    if (!std::is_sorted(stamps.begin(), stamps.end(), before))
        std::stable_sort(stamps.begin(), stamps.end(), before);
    std::vector<std::vector<Stamp>>& bands = banded[list].bands;
    bands.resize(StampBandCount());
    const auto lastRow = static_cast<std::int64_t>(voronoi.GetHeight()) - 1;
    for (const Stamp& stamp : stamps) {
        const auto y = static_cast<std::int64_t>(stamp.y);
        const std::int64_t first = std::max<std::int64_t>(0, y - stamp.radius) / kBandRows;
        const std::int64_t last = std::min(lastRow, y + stamp.radius) / kBandRows;
        for (std::int64_t band = first; band <= last; ++band)
            bands[static_cast<std::size_t>(band)].push_back(stamp);
    }
    stamps.clear();
}

std::uint64_t GuidedSampler::StampBandCount() const
{
    return (voronoi.GetHeight() + kBandRows - 1) / kBandRows;
}

IndexRange GuidedSampler::StampBandRows(std::uint64_t band) const
{
    const std::uint64_t first = band * kBandRows;
    return {first, std::min<std::uint64_t>(voronoi.GetHeight(), first + kBandRows)};
}

std::uint64_t GuidedSampler::StampBandOf(std::uint64_t row) const
{
    return row / kBandRows;
}

void GuidedSampler::StampBand(std::uint64_t band)
{
    // Each band takes the stamps that reach it in the order of one worker stamping them all in
    // turn: by key, a tie to the earlier list, as a stable sort of the lists one after another.
    const auto size = [&](const BandedStamps& list) { return band < list.bands.size() ? list.bands[band].size() : 0; };
    std::size_t total = 0;
    for (const BandedStamps& list : banded)
        total += size(list);
    if (total == 0)
        return;
    const IndexRange rows = StampBandRows(band);
    // The lists' next keys, past every key once a list is done, picked without branches.
    constexpr std::uint64_t kDone = std::uint64_t{1} << 32;
    struct Head {
        const Stamp* at;
        const Stamp* end;
    };
    std::vector<Head> heads;
    std::vector<std::uint64_t> keys;
    for (const BandedStamps& list : banded) {
        if (size(list) == 0)
            continue;
        heads.push_back({list.bands[band].data(), list.bands[band].data() + list.bands[band].size()});
        keys.push_back(list.bands[band].front().key);
    }
    for (std::size_t done = 0; done < total; ++done) {
        std::size_t from = 0;
        for (std::size_t k = 1; k < keys.size(); ++k)
            from = keys[k] < keys[from] ? k : from;
        Head& head = heads[from];
        StampRows(*head.at++, static_cast<std::int64_t>(rows.begin), static_cast<std::int64_t>(rows.end));
        keys[from] = head.at != head.end ? head.at->key : kDone;
    }
    for (BandedStamps& list : banded)
        if (band < list.bands.size())
            list.bands[band].clear();
}

const VoronoiGrid& GuidedSampler::GetMergedVoronoiGrid()
{
    ApplyStamps();
    return voronoi;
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
    const VoronoiDistanceReference* const cells = &voronoi.At(0, row);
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
