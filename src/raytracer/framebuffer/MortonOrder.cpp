#include "framebuffer/MortonOrder.h"

#include "foundation/FastMath.h"
#include "foundation/ParallelFor.h"
#include "foundation/Team.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace Orvex {

namespace {

// Key bits ordered per pass: two passes cover the 22-bit codes of a 2048 x 2048 image.
constexpr int kDigitBits = 11;
constexpr std::uint32_t kDigits = 1u << kDigitBits;
// Positions below which a worker of its own does not pay for its start.
constexpr std::size_t kPositionsPerPart = 16384;

using Keyed = MortonSortBuffer::Keyed;
// Per part, per digit: first the part's items with that digit, then where the first goes.
using Counts = std::vector<std::size_t>;

// trunc(scaled) within [0, size), as a float position that rounds onto an edge is filed.
std::uint32_t PixelIndex(float scaled, std::uint32_t size)
{
    if (!(scaled >= 0.0f))
        return 0;
    return scaled >= static_cast<float>(size) ? size - 1 : static_cast<std::uint32_t>(scaled);
}

std::uint32_t DigitOf(const Keyed& item, int shift)
{
    return (item.key >> shift) & (kDigits - 1);
}

// Turns the parts' digit counts into where each part's first item of each digit goes, digit
// by digit and part by part in order; false when one digit holds every item, whose pass would
// leave the order as it is.
bool ToStarts(std::vector<Counts>& starts, std::size_t n)
{
    std::size_t next = 0;
    bool moves = true;
    for (std::uint32_t d = 0; d < kDigits; ++d) {
        const std::size_t first = next;
        for (Counts& counts : starts) {
            const std::size_t count = counts[d];
            counts[d] = next;
            next += count;
        }
        moves = moves && next - first != n;
    }
    return moves;
}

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

void SortByPixelMortonCode(std::span<Vector2> positions, std::uint32_t width, std::uint32_t height,
                           MortonSortBuffer& buffer)
{
    if (positions.size() < 2 || width == 0 || height == 0)
        return;
    const std::size_t n = positions.size();
    // Contiguous parts in order, each counted and scattered by one worker: a part's items land
    // after those of the parts before it with the same digit, so every pass stays stable. The
    // buffers' pages are first touched on the workers too.
    const std::vector<IndexRange> parts =
        SplitRange(0, n, std::clamp<std::size_t>(n / kPositionsPerPart, 1, GetProcessorCount()));
    // Growing by half again at least, so that the growing passes of a first render seldom move
    // the buffers and fault in their pages anew.
    if (buffer.capacity < n) {
        buffer.capacity = std::max(n, buffer.capacity + buffer.capacity / 2);
        buffer.items = std::make_unique_for_overwrite<Keyed[]>(buffer.capacity);
        buffer.other = std::make_unique_for_overwrite<Keyed[]>(buffer.capacity);
    }
    Keyed* items = buffer.items.get();
    Keyed* other = buffer.other.get();
    std::vector<std::uint32_t> highest(parts.size(), 0);
    std::vector<Counts> starts(parts.size(), Counts(kDigits, 0));
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    // The keys, with the first pass's digits counted on the way.
    ForEachPart(parts.size(), [&](std::uint64_t part) {
        Counts& counts = starts[part];
        std::uint32_t bits = 0;
        for (std::size_t i = parts[part].begin; i < parts[part].end; ++i) {
            const Vector2& p = positions[i];
            const std::uint32_t x = PixelIndex(p.x * w, width);
            const std::uint32_t y = height - 1 - PixelIndex(p.y * h, height);
            items[i] = {MortonInterleave16(x, y), p.x, p.y};
            ++counts[DigitOf(items[i], 0)];
            bits |= items[i].key;
        }
        highest[part] = bits;
    });
    std::uint32_t all = 0;
    for (const std::uint32_t bits : highest)
        all |= bits;
    // Least significant digit first; digits above the highest key's are all zero. The last
    // pass writes the positions themselves; when it would move nothing, the order so far is
    // copied back.
    const int passes = (std::bit_width(all) + kDigitBits - 1) / kDigitBits;
    bool moved = false;
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = kDigitBits * pass;
        if (pass > 0)
            ForEachPart(parts.size(), [&](std::uint64_t part) {
                Counts& counts = starts[part];
                std::fill(counts.begin(), counts.end(), 0);
                for (std::size_t i = parts[part].begin; i < parts[part].end; ++i)
                    ++counts[DigitOf(items[i], shift)];
            });
        const bool last = pass + 1 == passes;
        if (!ToStarts(starts, n)) {
            if (last && moved)
                ForEachPart(parts.size(), [&](std::uint64_t part) {
                    for (std::size_t i = parts[part].begin; i < parts[part].end; ++i)
                        positions[i] = {items[i].x, items[i].y};
                });
            continue;
        }
        ForEachPart(parts.size(), [&](std::uint64_t part) {
            Counts& counts = starts[part];
            for (std::size_t i = parts[part].begin; i < parts[part].end; ++i) {
                const Keyed& item = items[i];
                const std::size_t to = counts[DigitOf(item, shift)]++;
                if (last)
                    positions[to] = {item.x, item.y};
                else
                    other[to] = item;
            }
        });
        std::swap(items, other);
        moved = true;
    }
}

} // namespace Orvex
