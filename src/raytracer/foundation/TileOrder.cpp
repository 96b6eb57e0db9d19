#include "foundation/TileOrder.h"

#include "foundation/ParallelFor.h"
#include "foundation/Team.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace Orvex {

namespace {

// Positions below which a worker of its own does not pay for its start.
constexpr std::size_t kPositionsPerPart = 16384;
// Key bits ordered per pass of the sort of a range, whose counts stay in the first-level cache.
constexpr int kDigitBits = 8;
constexpr std::uint32_t kDigits = 1u << kDigitBits;

using Keyed = TileSortScratch::Keyed;
using Counts = std::vector<std::size_t>;

// body(part) for every part: on the team for several, here for one, which no worker would
// start sooner than this thread runs it.
void ForEachPart(std::size_t parts, const LoopBody& body)
{
    if (parts == 1)
        body(0);
    else
        ParallelFor(0, parts, body);
}

} // namespace

TileOrderKeys::TileOrderKeys(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), w_(static_cast<float>(width)), h_(static_cast<float>(height)),
      rowShift_(2 * kTileBits + static_cast<std::uint32_t>(std::bit_width(width == 0 ? 0 : (width - 1) >> kTileBits)))
{
}

TileSortScratch::Keyed* TileSortScratch::Reserve(std::size_t n)
{
    if (items.size() < n) {
        items.resize(n);
        other.resize(n);
    }
    return items.data();
}

void SortRangeIntoTileOrder(std::span<const Vector2> from, std::span<Vector2> to, const TileOrderKeys& keys,
                            TileSortScratch& scratch)
{
    const std::size_t n = from.size();
    // In locals, which the stores below cannot be taken to change.
    Keyed* const items = scratch.Reserve(n);
    const Vector2* const in = from.data();
    std::uint32_t any = 0, all = ~0u;
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2 p = in[i];
        const std::uint32_t key = keys.PositionKey(p);
        items[i] = {key, p.x, p.y};
        any |= key;
        all &= key;
    }
    SortKeyedIntoTileOrder(to.first(n), any, all, scratch);
}

void SortKeyedIntoTileOrder(std::span<Vector2> to, std::uint32_t any, std::uint32_t all, TileSortScratch& scratch)
{
    const std::size_t n = to.size();
    if (n == 0)
        return;
    Keyed* items = scratch.items.data();
    Keyed* other = scratch.other.data();
    // Least significant digit first, leaving out the digits that every key shares. The last
    // pass writes the positions themselves.
    const std::uint32_t varying = any ^ all;
    Vector2* const out = to.data();
    std::size_t counts[kDigits];
    for (int shift = 0; shift < 32; shift += kDigitBits) {
        if ((varying >> shift & (kDigits - 1)) == 0)
            continue;
        const bool last = varying >> shift >> kDigitBits == 0;
        std::fill_n(counts, kDigits, 0);
        for (std::size_t i = 0; i < n; ++i)
            ++counts[items[i].key >> shift & (kDigits - 1)];
        std::size_t next = 0;
        for (std::size_t& count : counts)
            next += std::exchange(count, next);
        if (last) {
            for (std::size_t i = 0; i < n; ++i) {
                const Keyed item = items[i];
                out[counts[item.key >> shift & (kDigits - 1)]++] = {item.x, item.y};
            }
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Keyed item = items[i];
            other[counts[item.key >> shift & (kDigits - 1)]++] = item;
        }
        std::swap(items, other);
    }
    for (std::size_t i = 0; i < n; ++i)
        out[i] = {items[i].x, items[i].y};
}

void SortIntoTileOrder(std::span<Vector2> positions, std::uint32_t width, std::uint32_t height,
                       TileSortBuffer& buffer)
{
    if (positions.size() < 2 || width == 0 || height == 0)
        return;
    const TileOrderKeys keys(width, height);
    buffer.scratch.resize(GetProcessorCount());
    const std::size_t n = positions.size();
    if (n <= kPositionsPerPart) {
        SortRangeIntoTileOrder(positions, positions, keys, buffer.scratch[0]);
        return;
    }
    // Contiguous parts in order, each counted and moved by one worker: a part's positions land
    // after those of the parts before it in the same tile row, so the move keeps their order.
    const std::vector<IndexRange> parts =
        SplitRange(0, n, std::min<std::size_t>(n / kPositionsPerPart, GetProcessorCount()));
    // Growing by half again at least, so that the growing passes of a first render seldom move
    // the buffer and fault in its pages anew.
    if (buffer.capacity < n) {
        buffer.capacity = std::max(n, buffer.capacity + buffer.capacity / 2);
        buffer.byRow = std::make_unique_for_overwrite<Vector2[]>(buffer.capacity);
    }
    const std::uint32_t rows = keys.TileRows();
    std::vector<Counts> starts(parts.size(), Counts(rows, 0));
    ForEachPart(parts.size(), [&](std::uint64_t part) {
        std::size_t* const counts = starts[part].data();
        const Vector2* const in = positions.data();
        const std::size_t end = parts[part].end;
        for (std::size_t i = parts[part].begin; i < end; ++i)
            ++counts[keys.TileRow(in[i])];
    });
    // Where each part's first position of each row goes, row by row and part by part.
    std::vector<std::size_t> rowStarts(rows + 1);
    std::size_t next = 0;
    for (std::uint32_t row = 0; row < rows; ++row) {
        rowStarts[row] = next;
        for (Counts& counts : starts)
            next += std::exchange(counts[row], next);
    }
    rowStarts[rows] = next;
    Vector2* const byRow = buffer.byRow.get();
    ForEachPart(parts.size(), [&](std::uint64_t part) {
        std::size_t* const counts = starts[part].data();
        const Vector2* const in = positions.data();
        const std::size_t end = parts[part].end;
        for (std::size_t i = parts[part].begin; i < end; ++i) {
            const Vector2 p = in[i];
            byRow[counts[keys.TileRow(p)]++] = p;
        }
    });
    // Rows handed out one at a time: a worker the shared machine holds up delays no others.
    ParallelForDynamic(rows, [&](std::uint64_t row) {
        const std::size_t first = rowStarts[row], count = rowStarts[row + 1] - first;
        SortRangeIntoTileOrder(std::span<const Vector2>(byRow + first, count), positions.subspan(first, count), keys,
                               buffer.scratch[static_cast<std::size_t>(CurrentWorkerIndex())]);
    });
}

} // namespace Orvex
