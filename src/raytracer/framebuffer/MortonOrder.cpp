#include "framebuffer/MortonOrder.h"

#include "foundation/FastMath.h"
#include "foundation/ParallelFor.h"
#include "foundation/Team.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace Orvex {

namespace {

// Key bits ordered per pass: two passes cover the 22-bit codes of a 2048 x 2048 image.
constexpr int kDigitBits = 11;
constexpr std::uint32_t kDigits = 1u << kDigitBits;
// Positions below which a worker of its own does not pay for its start.
constexpr std::size_t kPositionsPerPart = 16384;

// trunc(scaled) within [0, size), as a float position that rounds onto an edge is filed.
std::uint32_t PixelIndex(float scaled, std::uint32_t size)
{
    if (!(scaled >= 0.0f))
        return 0;
    return scaled >= static_cast<float>(size) ? size - 1 : static_cast<std::uint32_t>(scaled);
}

// Trivial, so that its buffers are not cleared on the calling thread before the workers fill
// them.
struct Keyed {
    std::uint32_t key;
    float x;
    float y;
};

using Counts = std::vector<std::size_t>;

} // namespace

void SortByPixelMortonCode(std::vector<Vector2>& positions, std::uint32_t width, std::uint32_t height)
{
    if (positions.size() < 2 || width == 0 || height == 0)
        return;
    const std::size_t n = positions.size();
    // Contiguous parts in order, each counted and scattered by one worker: a part's items land
    // after those of the parts before it with the same digit, so every pass stays stable. The
    // buffers' pages are first touched on the workers too.
    const std::vector<IndexRange> parts =
        SplitRange(0, n, std::clamp<std::size_t>(n / kPositionsPerPart, 1, GetProcessorCount()));
    std::unique_ptr<Keyed[]> items = std::make_unique_for_overwrite<Keyed[]>(n), other;
    std::vector<std::uint32_t> highest(parts.size(), 0);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    ParallelFor(0, parts.size(), [&](std::uint64_t part) {
        std::uint32_t bits = 0;
        for (std::size_t i = parts[part].begin; i < parts[part].end; ++i) {
            const Vector2& p = positions[i];
            const std::uint32_t x = PixelIndex(p.x * w, width);
            const std::uint32_t y = height - 1 - PixelIndex(p.y * h, height);
            items[i] = {MortonInterleave16(x, y), p.x, p.y};
            bits |= items[i].key;
        }
        highest[part] = bits;
    });
    std::uint32_t all = 0;
    for (const std::uint32_t bits : highest)
        all |= bits;
    // Least significant digit first; digits above the highest key's are all zero.
    const int passes = (std::bit_width(all) + kDigitBits - 1) / kDigitBits;
    if (passes > 1)
        other = std::make_unique_for_overwrite<Keyed[]>(n);
    std::vector<Counts> starts(parts.size(), Counts(kDigits));
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = kDigitBits * pass;
        const auto digit = [shift](const Keyed& item) { return (item.key >> shift) & (kDigits - 1); };
        ParallelFor(0, parts.size(), [&](std::uint64_t part) {
            Counts& counts = starts[part];
            std::fill(counts.begin(), counts.end(), 0);
            for (std::size_t i = parts[part].begin; i < parts[part].end; ++i)
                ++counts[digit(items[i])];
        });
        std::size_t next = 0;
        for (std::uint32_t d = 0; d < kDigits; ++d) {
            for (Counts& counts : starts) {
                const std::size_t count = counts[d];
                counts[d] = next;
                next += count;
            }
        }
        // The last pass writes the positions themselves.
        const bool last = pass + 1 == passes;
        ParallelFor(0, parts.size(), [&](std::uint64_t part) {
            Counts& counts = starts[part];
            for (std::size_t i = parts[part].begin; i < parts[part].end; ++i) {
                const Keyed& item = items[i];
                const std::size_t to = counts[digit(item)]++;
                if (last)
                    positions[to] = {item.x, item.y};
                else
                    other[to] = item;
            }
        });
        items.swap(other);
    }
}

} // namespace Orvex
