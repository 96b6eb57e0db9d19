#pragma once
// The two image-plane generators of a render: random order with a cap per pixel (the
// first passes), and guided by a per-pixel budget. Both pick pixels with the process-wide
// image-plane Sobol generator and jitter inside the pixel by how many samples it has had.
//
// The grids cover the region, cell (0, 0) at its minimum corner, and are owned by the
// caller; any grid type with At(x, y) (a cell reference), GetWidth() and GetHeight()
// serves.
#include "foundation/ImagePlaneSampleGenerator.h"
#include "foundation/ParallelFor.h"
#include "foundation/RandomDrawBuffers.h"
#include "foundation/Team.h"
#include "foundation/TileOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

namespace ImagePlaneDetail {

struct Cell {
    std::uint64_t x;
    std::uint64_t y;
};

// Sobol points are drawn until both coordinates lie below 1; the first picks the column
// of a columns x rows grid, the second the row (0 at the bottom of the grid, so row 0 is
// the top). Both grid sides are at least 1.
Cell DrawCell(int columns, int rows);

// Seeds the image-plane Sobol generator from the "seed" option, else the clock.
void ReseedImagePlaneSobol();

// Many draws at once, on the workers: the cells of the next count draws of DrawCell's points
// (x | y << 16, kNoCell for a point DrawCell passes over; sides below 65536), leaving the
// generator as it is; then SkipDraws moves it on past the draws used. Each part of
// DrawParts(count) is drawn by one worker, which hands its cells on in order a block at a
// time, while they are still in cache: drawn(part, first, cells, n) for draws first to
// first + n.
constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;
using DrawnBlock =
    std::function<void(std::uint64_t part, std::uint64_t first, const std::uint32_t* cells, std::uint64_t n)>;
bool CanDrawAhead(std::uint64_t count);
void DrawCellsAhead(int columns, int rows, std::uint64_t count, const DrawnBlock& drawn);
void SkipDraws(std::uint64_t count);
// The contiguous parts, in order, that many draws are split into for the workers: a few a
// worker, handed out in turn.
constexpr std::uint64_t kTasksPerWorker = 4;
std::vector<IndexRange> DrawParts(std::uint64_t count);

// The sum of rowSum(y) over the rows: on the workers when no loop holds them, else here (a
// generator may be built on a worker). Whole numbers, so the order of the sum changes nothing.
template <class RowSum>
std::uint64_t SumOfRows(std::uint64_t rows, const RowSum& rowSum)
{
    std::vector<std::uint64_t> sums(rows, 0);
    ParallelForOrHere(0, rows, [&](std::uint64_t y) { sums[y] = rowSum(y); });
    std::uint64_t total = 0;
    for (const std::uint64_t sum : sums)
        total += sum;
    return total;
}

template <class CountGrid>
class RandomGenerator final : public ImagePlaneSampleGenerator {
public:
    RandomGenerator(CountGrid& counts_, int width_, int height_, const Pixel::Region& region_, std::uint64_t count,
                    std::uint16_t limit_, RandomDrawBuffers* buffers_)
        : ImagePlaneSampleGenerator(region_, width_, height_), counts(&counts_), remaining(count), limit(limit_),
          buffers(buffers_ != nullptr ? buffers_ : &own)
    {
        capacity = FreeCapacity();
        ReseedImagePlaneSobol();
    }

    // False too once every region pixel has reached the limit, however many positions
    // were asked for: no pixel is left to take one.
    bool Next(Vector2& position) override
    {
        if (remaining == 0 || capacity == 0)
            return false;
        Cell cell;
        do
            cell = DrawCell(Columns(), Rows());
        while (!(counts->At(cell.x, cell.y) < limit));
        auto& samples = counts->At(cell.x, cell.y);
        const std::uint16_t n = samples;
        samples = static_cast<std::uint16_t>(n + 1);
        position = JitterInPixel(cell.x + region.minX, cell.y + region.minY, width, height, n);
        --remaining;
        --capacity;
        return true;
    }

    std::uint64_t NextBatch(PositionList& out, std::uint64_t count) override
    {
        std::uint64_t handed = 0;
        int rounds = 0;
        inTileOrder = true;
        while (handed < count && remaining != 0 && capacity != 0) {
            const std::uint64_t wanted = std::min({count - handed, remaining, capacity});
            // Draws enough for the wanted positions at the acceptance seen so far: as pixels
            // reach the limit, most draws are refused. While none was refused the margin is
            // small, as the draws past the wanted positions are made and given back for nothing.
            const double expected = static_cast<double>(wanted) * drawsPerPosition;
            const std::uint64_t margin = (drawsPerPosition > 1.0 ? wanted / 8 : wanted / 64) + 64;
            const auto draws =
                std::max(kLeastDraws, static_cast<std::uint64_t>(std::min(expected, kMostDraws)) + margin);
            // A few positions of a region with room are handed out sooner by this thread alone.
            const bool few = wanted < kSerialBatch && drawsPerPosition < kCrowded;
            if (few || Columns() > 0xFFFF || Rows() > 0xFFFF || !CanDrawAhead(draws)) {
                inTileOrder = false;
                return handed + ImagePlaneSampleGenerator::NextBatch(out, count - handed);
            }
            handed += TakeDraws(out, wanted, draws);
            // Each round's positions are in order, not those of several together.
            inTileOrder = ++rounds == 1;
        }
        return handed;
    }

    bool LastBatchInTileOrder() const override { return inTileOrder; }

    std::uint64_t Remaining() const override { return remaining; }

private:
    // Below this many positions, and while fewer than kCrowded draws a position were needed,
    // one thread hands them out. A nearly full region refuses most draws, so that even a few
    // positions take many: then the workers draw, at least kLeastDraws a round.
    static constexpr std::uint64_t kSerialBatch = 4096;
    static constexpr double kCrowded = 2.0;
    static constexpr std::uint64_t kLeastDraws = 4096;
    // The most draws one round of TakeDraws makes beyond the wanted positions' own.
    static constexpr double kMostDraws = 0x1p22;
    // Bands are numbered in a byte, kNoBand marking a draw that reached none.
    static constexpr std::uint64_t kMostBands = 0xFF;
    static constexpr std::uint8_t kNoBand = 0xFF;

    // Up to wanted positions from the next `draws` draws, those Next hands out in turn, in tile
    // order: the cells are drawn on the workers, each band of rows decides on its own cells'
    // draws in order, and the draws past the wanted-th taken one are given back. A band is made
    // of whole tile rows, so that its positions, written in draw order and sorted on their own,
    // follow those of the bands above it.
    std::uint64_t TakeDraws(PositionList& out, std::uint64_t wanted, std::uint64_t draws)
    {
        const auto rows = static_cast<std::uint64_t>(Rows());
        // The jitter table is drawn at its first use, from that thread's random stream: here on
        // the calling thread, as a round of single draws would, not on whichever worker writes
        // a position first.
        if (!jitter)
            jitter.emplace(region, width, height);
        // The buffers are kept from round to round, so that their pages are not faulted in anew,
        // and grow by half again at least, so that growing rounds seldom move them.
        if (draws > buffers->capacity) {
            buffers->capacity = std::max(draws, buffers->capacity + buffers->capacity / 2);
            buffers->bandOf = std::make_unique_for_overwrite<std::uint8_t[]>(buffers->capacity);
        }
        std::uint8_t* const bandOf = buffers->bandOf.get();
        std::vector<std::vector<BandDraw>>& byBand = buffers->byBand;
        const std::vector<IndexRange> bands = TileRowBands(rows);
        std::vector<std::uint8_t> bandOfRow(rows);
        for (std::size_t b = 0; b < bands.size(); ++b)
            std::fill(bandOfRow.begin() + static_cast<std::ptrdiff_t>(bands[b].begin),
                      bandOfRow.begin() + static_cast<std::ptrdiff_t>(bands[b].end), static_cast<std::uint8_t>(b));
        const auto rowOf = [](std::uint32_t cell) { return cell >> 16; };
        const auto columnOf = [](std::uint32_t cell) { return cell & 0xFFFFu; };
        const auto countOf = [&](std::uint32_t cell) -> auto& { return counts->At(columnOf(cell), rowOf(cell)); };
        // Each part's draws by the band of their row, in order, so that a band reads only its
        // own, and each draw's band, so that a part's draws are found again in order.
        const std::vector<IndexRange> parts = DrawParts(draws);
        byBand.resize(std::max(byBand.size(), parts.size() * bands.size()));
        const auto drawsOf = [&](std::size_t p, std::size_t b) -> auto& { return byBand[p * bands.size() + b]; };
        for (std::size_t i = 0; i < parts.size() * bands.size(); ++i)
            byBand[i].clear();
        // In a crowded region most draws find their pixel full before the round: none of those
        // is taken, as the counts only grow through a round, so they need reach no band.
        const bool crowded = drawsPerPosition >= kCrowded;
        DrawCellsAhead(Columns(), Rows(), draws,
                       [&](std::uint64_t p, std::uint64_t first, const std::uint32_t* cells, std::uint64_t n) {
                           // In locals, which the byte stores below cannot be taken to change.
                           std::vector<BandDraw>* const lists = &drawsOf(p, 0);
                           const std::uint8_t* const rowBand = bandOfRow.data();
                           std::uint8_t* const blockBands = bandOf + first;
                           for (std::uint64_t i = 0; i < n; ++i) {
                               const std::uint32_t cell = cells[i];
                               if (cell == kNoCell || (crowded && !(countOf(cell) < limit))) {
                                   blockBands[i] = kNoBand;
                                   continue;
                               }
                               const std::uint8_t b = rowBand[rowOf(cell)];
                               blockBands[i] = b;
                               lists[b].push_back({cell, 0});
                           }
                       });
        // Each band counts what it took of each part.
        std::vector<std::uint64_t> bandTaken(bands.size() * parts.size(), 0);
        ParallelForDynamic(bands.size(), [&](std::uint64_t b) {
            for (std::size_t p = 0; p < parts.size(); ++p) {
                std::uint64_t took = 0;
                for (BandDraw& draw : drawsOf(p, b)) {
                    auto& n = countOf(draw.cell);
                    if (n < limit) {
                        draw.before = n;
                        n = static_cast<std::uint16_t>(n + 1);
                        ++took;
                    } else {
                        draw.before = BandDraw::kRefused;
                    }
                }
                bandTaken[b * parts.size() + p] = took;
            }
        });
        std::vector<std::uint64_t> taken(parts.size(), 0);
        for (std::size_t b = 0; b < bands.size(); ++b)
            for (std::size_t p = 0; p < parts.size(); ++p)
                taken[p] += bandTaken[b * parts.size() + p];
        // Part p's draws that reached a band, in draw order from its start, until visit(t, draw)
        // answers false or the part ends; next[b] is where band b's next draw of the part lies.
        const auto visitInOrder = [&](std::size_t p, std::vector<const BandDraw*>& next, const auto& visit) {
            for (std::size_t b = 0; b < bands.size(); ++b)
                next[b] = drawsOf(p, b).data();
            for (std::uint64_t t = parts[p].begin; t < parts[p].end; ++t) {
                const std::uint8_t b = bandOf[t];
                if (b != kNoBand && !visit(t, *next[b]++))
                    return;
            }
        };
        // The draw that takes the wanted-th position ends the batch, in part `last`: the parts
        // before it are used whole, and of its draws those before usedOfLast[b] in each band.
        std::uint64_t used = draws, got = 0;
        std::size_t last = parts.size();
        std::vector<const BandDraw*> usedOfLast(bands.size());
        for (std::size_t p = 0; p < parts.size() && last == parts.size(); ++p) {
            if (got + taken[p] < wanted) {
                got += taken[p];
                continue;
            }
            last = p;
            visitInOrder(p, usedOfLast, [&](std::uint64_t t, const BandDraw& draw) {
                if (draw.before == BandDraw::kRefused || ++got != wanted)
                    return true;
                used = t + 1;
                return false;
            });
        }
        SkipDraws(used);
        drawsPerPosition = std::max(1.0, static_cast<double>(used) / static_cast<double>(std::max<std::uint64_t>(got, 1)));
        // Each band writes its taken draws' positions after those of the bands above it and sorts
        // them, while each band gives back its draws past the used ones: backwards, so that a
        // pixel taken more than once keeps the count before its first. The list grows unwritten:
        // the bands' tasks write every new position. A band uses the parts before `last` whole,
        // and of part `last` its draws before usedOfLast.
        const std::size_t whole = std::min(last, parts.size());
        const auto takenOfLast = [&](std::size_t b) {
            if (last == parts.size())
                return std::uint64_t{0};
            const BandDraw* const begin = drawsOf(last, b).data();
            return static_cast<std::uint64_t>(
                std::count_if(begin, usedOfLast[b], [](const BandDraw& d) { return d.before != BandDraw::kRefused; }));
        };
        std::vector<std::uint64_t> starts(bands.size() + 1, 0);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            starts[b + 1] = starts[b] + takenOfLast(b);
            for (std::size_t p = 0; p < whole; ++p)
                starts[b + 1] += bandTaken[b * parts.size() + p];
        }
        const std::size_t first = out.size();
        out.resize(first + got);
        const TileOrderKeys order(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        buffers->sortScratch.resize(GetProcessorCount());
        const std::size_t givingBack = used < draws ? bands.size() : 0;
        ParallelForDynamic(givingBack + bands.size(), [&](std::uint64_t task) {
            if (task < givingBack) {
                for (std::size_t p = parts.size(); p-- > last;) {
                    const std::vector<BandDraw>& band = drawsOf(p, task);
                    const auto kept = p == last ? static_cast<std::size_t>(usedOfLast[task] - band.data()) : 0;
                    for (std::size_t i = band.size(); i-- > kept;)
                        if (band[i].before != BandDraw::kRefused)
                            countOf(band[i].cell) = static_cast<std::uint16_t>(band[i].before);
                }
                return;
            }
            const std::size_t b = task - givingBack;
            const std::span<Vector2> band(out.data() + first + starts[b], starts[b + 1] - starts[b]);
            if (band.empty())
                return;
            // Each position is keyed for the sort as it is made.
            TileSortScratch& scratch = buffers->sortScratch[static_cast<std::size_t>(CurrentWorkerIndex())];
            TileSortScratch::Keyed* at = scratch.Reserve(band.size());
            std::uint32_t any = 0, all = ~0u;
            const auto write = [&](const BandDraw* begin, const BandDraw* end) {
                // In locals, which the item stores cannot be taken to change.
                TileSortScratch::Keyed* next = at;
                std::uint32_t bandAny = any, bandAll = all;
                for (const BandDraw* draw = begin; draw != end; ++draw) {
                    if (draw->before == BandDraw::kRefused)
                        continue;
                    const Vector2 p = jitter->At(columnOf(draw->cell), rowOf(draw->cell), draw->before);
                    const std::uint32_t key = order.PositionKey(p);
                    *next++ = {key, p.x, p.y};
                    bandAny |= key;
                    bandAll &= key;
                }
                at = next;
                any = bandAny;
                all = bandAll;
            };
            for (std::size_t p = 0; p < whole; ++p)
                write(drawsOf(p, b).data(), drawsOf(p, b).data() + drawsOf(p, b).size());
            if (last < parts.size())
                write(drawsOf(last, b).data(), usedOfLast[b]);
            SortKeyedIntoTileOrder(band, any, all, scratch);
        });
        remaining -= got;
        capacity -= got;
        return got;
    }

    int Columns() const { return static_cast<int>(region.maxX - region.minX); }
    int Rows() const { return static_cast<int>(region.maxY - region.minY); }

    // The region's rows in bands of whole tile rows of the image, the first and last cut to the
    // region: a few bands a worker, handed out in turn, so that a worker the shared machine holds
    // up delays no others.
    std::vector<IndexRange> TileRowBands(std::uint64_t rows) const
    {
        constexpr std::uint32_t kBits = TileOrderKeys::kTileBits;
        const std::uint64_t top = region.minY, bottom = region.minY + rows;
        const std::uint64_t firstTileRow = top >> kBits, tileRows = ((bottom - 1) >> kBits) - firstTileRow + 1;
        std::vector<IndexRange> bands = SplitRange(
            0, tileRows, std::min<std::uint64_t>({tileRows, kTasksPerWorker * GetProcessorCount(), kMostBands}));
        for (IndexRange& band : bands)
            band = {std::max(top, (firstTileRow + band.begin) << kBits) - top,
                    std::min(bottom, (firstTileRow + band.end) << kBits) - top};
        return bands;
    }

    std::uint64_t FreeCapacity() const
    {
        const auto columns = static_cast<std::uint64_t>(Columns());
        return SumOfRows(static_cast<std::uint64_t>(Rows()), [&](std::uint64_t y) {
            std::uint64_t free = 0;
            for (std::uint64_t x = 0; x < columns; ++x) {
                const std::uint16_t n = counts->At(x, y);
                free += n < limit ? limit - n : 0;
            }
            return free;
        });
    }

    CountGrid* counts;
    std::uint64_t remaining;
    std::uint16_t limit;
    std::uint64_t capacity = 0;
    // Draws per position taken in the last round of TakeDraws.
    double drawsPerPosition = 1.0;
    // Whether the last NextBatch appended its positions in tile order.
    bool inTileOrder = false;
    // The jitter's terms, from the first round of TakeDraws on.
    std::optional<JitterTerms> jitter;
    // TakeDraws' buffers, kept from round to round: the caller's, else the generator's own.
    // byBand holds each part's draws by band, part-major.
    RandomDrawBuffers own;
    RandomDrawBuffers* buffers;
};

template <class CountGrid, class BudgetGrid>
class GuidedGenerator final : public ImagePlaneSampleGenerator {
public:
    GuidedGenerator(CountGrid& counts_, int width_, int height_, BudgetGrid& budget_, const Pixel::Region& region_,
                    std::uint64_t count)
        : ImagePlaneSampleGenerator(region_, width_, height_), counts(&counts_), budget(&budget_), remaining(count)
    {
        // A stage of nothing to hand out has no use for its capacity.
        capacity = count == 0 ? 0 : WholeBudgetUnits();
    }

    // False too once no cell holds a whole unit of budget.
    bool Next(Vector2& position) override
    {
        if (remaining == 0 || capacity == 0)
            return false;
        const int columns = static_cast<int>(budget->GetWidth());
        const int rows = static_cast<int>(budget->GetHeight());
        Cell cell;
        do
            cell = DrawCell(columns, rows);
        while (!(budget->At(cell.x, cell.y) >= 1.0f));
        auto& samples = counts->At(cell.x, cell.y);
        const std::uint16_t n = samples;
        samples = static_cast<std::uint16_t>(n + 1);
        position = JitterInPixel(cell.x + region.minX, cell.y + region.minY, width, height, n);
        budget->At(cell.x, cell.y) -= 1.0f;
        --remaining;
        --capacity;
        return true;
    }

    std::uint64_t Remaining() const override { return remaining; }

private:
    std::uint64_t WholeBudgetUnits() const
    {
        const std::uint64_t columns = budget->GetWidth();
        return SumOfRows(budget->GetHeight(), [&](std::uint64_t y) {
            std::uint64_t units = 0;
            for (std::uint64_t x = 0; x < columns; ++x) {
                const float b = budget->At(x, y);
                if (b >= 1.0f)
                    units += static_cast<std::uint64_t>(std::fmin(std::floor(b), 0x1p62f));
            }
            return units;
        });
    }

    CountGrid* counts;
    BudgetGrid* budget;
    std::uint64_t remaining;
    std::uint64_t capacity = 0;
};

}  // namespace ImagePlaneDetail

// Spreads count positions at random over the region, at most limit per pixel (limit is
// kept in 16 bits). Building one re-seeds the image-plane Sobol generator, so with the
// "seed" option equal arguments give equal position sequences. Its parallel draws work in
// `buffers` when given, which must outlive it.
template <class CountGrid>
std::unique_ptr<ImagePlaneSampleGenerator> MakeRandomOrderGenerator(CountGrid& counts, int width, int height,
                                                                    const Pixel::Region& region, std::uint64_t count,
                                                                    int limit, RandomDrawBuffers* buffers = nullptr)
{
    return std::make_unique<ImagePlaneDetail::RandomGenerator<CountGrid>>(
        counts, width, height, region, count, static_cast<std::uint16_t>(limit), buffers);
}

// Hands out count positions, one per whole unit of each pixel's budget (count being the
// sum of the budgets), taking the units off the budget grid.
template <class CountGrid, class BudgetGrid>
std::unique_ptr<ImagePlaneSampleGenerator> MakeGuidedGenerator(CountGrid& counts, int width, int height,
                                                               BudgetGrid& budget, const Pixel::Region& region,
                                                               std::uint64_t count)
{
    return std::make_unique<ImagePlaneDetail::GuidedGenerator<CountGrid, BudgetGrid>>(counts, width, height, budget,
                                                                                      region, count);
}

}  // namespace Orvex
