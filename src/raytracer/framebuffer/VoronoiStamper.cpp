#include "framebuffer/VoronoiStamper.h"

#include "foundation/Team.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <smmintrin.h>

namespace Orvex {

namespace {

// The Voronoi grid is stamped in bands of rows, each band's tiles this many columns wide.
constexpr std::int64_t kBandRows = 16;
constexpr std::int64_t kTileColumns = 16;

// floor(sqrt(n)) for the squared distances a stamp reaches, 0 <= n <= kWidestStamp^2.
using SquareRoots = std::array<std::uint8_t, VoronoiStamper::kWidestStamp * VoronoiStamper::kWidestStamp + 1>;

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

} // namespace

VoronoiStamper::VoronoiStamper(const Grid<PixelSample>& pixels_) : pixels(pixels_)
{
    noted.resize(GetProcessorCount());
    banded.resize(noted.size());
}

void VoronoiStamper::Resize(std::uint64_t width, std::uint64_t height)
{
    voronoi.Resize(width, height);
}

void VoronoiStamper::Clear()
{
    voronoi.Fill(VoronoiDistanceReference());
    for (StampList& list : noted)
        list.stamps.clear();
    ForgetDeferredStamps();
    for (BandedStamps& list : banded)
        for (std::vector<Stamp>& band : list.bands)
            band.clear();
    blockFarthest.assign(BandCount() * TileCount(), VoronoiDistanceReference::kUnknown);
    farthest.assign(blockFarthest.size() * kBandRows, VoronoiDistanceReference::kUnknown);
    // The last band's rows past the grid's, at 0 so that a block's bound is the largest of all
    // its segments'.
    if (!blockFarthest.empty()) {
        const std::uint64_t lastRows = voronoi.GetHeight() - (BandCount() - 1) * kBandRows;
        for (std::uint64_t block = blockFarthest.size() - TileCount(); block < blockFarthest.size(); ++block)
            std::fill(farthest.begin() + static_cast<std::ptrdiff_t>(block * kBandRows + lastRows),
                      farthest.begin() + static_cast<std::ptrdiff_t>((block + 1) * kBandRows), 0);
    }
    // The columns past the grid's, never stamped, at 0 so that they leave the bounds exact.
    const std::uint64_t stride = TileCount() * kTileColumns;
    distances.assign(voronoi.GetHeight() * stride, 0);
    for (std::uint64_t y = 0; y < voronoi.GetHeight(); ++y)
        std::fill_n(&distances[y * stride], voronoi.GetWidth(), VoronoiDistanceReference::kUnknown);
    unapplied = false;
}

void VoronoiStamper::Note(std::uint32_t key, std::uint32_t x, std::uint32_t y, std::int32_t radius,
                          const PixelSample* pixel)
{
    // Read first, so that stamping workers do not keep writing the shared line.
    if (!unapplied.load(std::memory_order_relaxed))
        unapplied.store(true, std::memory_order_relaxed);
    noted[static_cast<std::size_t>(CurrentWorkerIndex())].stamps.push_back({key, x, y, radius, pixel});
}

std::uint64_t VoronoiStamper::TileCount() const
{
    return (voronoi.GetWidth() + kTileColumns - 1) / kTileColumns;
}

void VoronoiStamper::StampRows(const Stamp& stamp, std::int64_t firstRow, std::int64_t endRow)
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

void VoronoiStamper::Apply()
{
    ApplyDeferred();
    if (Take())
        StampNoted();
}

void VoronoiStamper::StampNoted()
{
    ParallelFor(0, ListCount(), [this](std::uint64_t list) { SortList(list); });
    ParallelForDynamic(BandCount(), [this](std::uint64_t band) { StampBand(band); });
}

void VoronoiStamper::Defer()
{
    if (!Take())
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

void VoronoiStamper::ApplyDeferred()
{
    if (deferredStamps.empty())
        return;
    // A pixel takes a first sample once between two applications: samples are deleted only
    // after one.
    if (deferredCount == voronoi.GetWidth() * voronoi.GetHeight()) {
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

void VoronoiStamper::ForgetDeferredStamps()
{
    for (std::vector<StampList>& batch : deferredStamps) {
        for (StampList& list : batch)
            list.stamps.clear();
        spareBatches.push_back(std::move(batch));
    }
    deferredStamps.clear();
    deferredCount = 0;
}

void VoronoiStamper::MakeEveryPixelACentre()
{
    const std::uint64_t width = voronoi.GetWidth(), stride = TileCount() * kTileColumns;
    ParallelFor(0, voronoi.GetHeight(), [&](std::uint64_t y) {
        for (std::uint64_t x = 0; x < width; ++x)
            voronoi.At(x, y) = {reinterpret_cast<std::uint64_t>(&pixels.At(x, y)), 0};
        std::fill_n(&distances[y * stride], width, 0);
    });
    std::fill(farthest.begin(), farthest.end(), 0);
    std::fill(blockFarthest.begin(), blockFarthest.end(), 0);
}

bool VoronoiStamper::Take()
{
    if (!unapplied.load(std::memory_order_relaxed))
        return false;
    unapplied = false;
    return true;
}

void VoronoiStamper::SortList(std::uint64_t list)
{
    // A worker meets its pixels in pass order, so its notes are mostly in tile order already.
    std::vector<Stamp>& stamps = noted[list].stamps;
    const auto before = [](const Stamp& a, const Stamp& b) { return a.key < b.key; };
    if (!std::is_sorted(stamps.begin(), stamps.end(), before))
        std::stable_sort(stamps.begin(), stamps.end(), before);
    std::vector<std::vector<Stamp>>& bands = banded[list].bands;
    bands.resize(BandCount());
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

std::uint64_t VoronoiStamper::BandCount() const
{
    return (voronoi.GetHeight() + kBandRows - 1) / kBandRows;
}

IndexRange VoronoiStamper::BandRows(std::uint64_t band) const
{
    const std::uint64_t first = band * kBandRows;
    return {first, std::min<std::uint64_t>(voronoi.GetHeight(), first + kBandRows)};
}

std::uint64_t VoronoiStamper::BandOf(std::uint64_t row) const
{
    return row / kBandRows;
}

void VoronoiStamper::StampBand(std::uint64_t band)
{
    // Each band takes the stamps that reach it in the order of one worker stamping them all in
    // turn: by key, a tie to the earlier list, as a stable sort of the lists one after another.
    const auto size = [&](const BandedStamps& list) { return band < list.bands.size() ? list.bands[band].size() : 0; };
    std::size_t total = 0;
    for (const BandedStamps& list : banded)
        total += size(list);
    if (total == 0)
        return;
    const IndexRange rows = BandRows(band);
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

} // namespace Orvex
