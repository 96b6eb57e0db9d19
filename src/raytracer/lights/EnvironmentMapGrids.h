#pragma once
// The pieces of the environment sampler's grids: the cell lookups of a colour map, the
// solid-angle weight of a latitude row, the searches over running sums. Directions map to
// the grid's coordinates through DirectionToMapCoordinates (kind 1).
#include "foundation/Colour.h"
#include "foundation/Vector.h"

#include <cstdint>

namespace Orvex {

class ColourMap2D;

// Reads a map at the centres of its cells on a grid of at most 1024 x 1024.
class ColourMap2DSATHelper {
public:
    static constexpr int kMaxCells = 1024;

    explicit ColourMap2DSATHelper(const ColourMap2D& map);
    virtual ~ColourMap2DSATHelper() = default;

    // The map at the centre of cell (i, j) with a footprint of one cell; row 0 is the zenith side.
    virtual void Evaluate(Colour& colour, std::uint64_t i, std::uint64_t j) const;

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    const ColourMap2D& map;
    std::int32_t width;
    std::int32_t height;
};

// Mean of cos(latitude) over row a of b, rows counted from the zenith band's edge at -pi/2:
// proportional to the solid angle of a cell of that row.
float LatitudeBandWeight(std::uint64_t a, std::uint64_t b);

// Where a draw lands in a sorted run of count running sums (count > 0): the first entry
// greater than the draw, so entries that repeat their predecessor (zero weight) are never
// picked; a draw that no entry exceeds (rounding at the top) takes the last entry that adds
// weight. The answer is searched in [lo, hi] first; a range that does not hold it widens to
// the whole run, so a hint only makes the search short, never wrong.
inline std::uint64_t FindRunEntry(const float* run, std::uint64_t count, float draw, std::uint64_t lo,
                                  std::uint64_t hi)
{
    // Every entry before lo must not exceed the draw, and entry hi must.
    if (lo > 0 && !(run[lo - 1] <= draw))
        lo = 0;
    if (hi >= count || !(run[hi] > draw))
        hi = count - 1;
    if (run[hi] > draw) {
        // Halving without branches on the data: entries before base never exceed the draw,
        // and the answer lies in [base, base + n].
        const float* base = run + lo;
        for (std::uint64_t n = hi - lo; n > 1;) {
            const std::uint64_t half = n / 2;
            base = base[half] <= draw ? base + half : base;
            n -= half;
        }
        return static_cast<std::uint64_t>(base - run) + (hi > lo && *base <= draw ? 1 : 0);
    }
    std::uint64_t last = count - 1;
    while (last > 0 && !(run[last] > run[last - 1]))
        --last;
    return last;
}

// A coarse index over a run of running sums with the given total: entry k of buckets + 1 is
// where a draw of k / buckets of the total lands, so a draw in bucket k has its answer
// between entries k and k + 1. count is at most 65536.
void BuildRunGuide(const float* run, std::uint64_t count, float total, std::uint16_t* guide, std::uint32_t buckets);

// The guide bucket of a draw, scale being buckets / total; draws outside [0, total], and
// not-a-number, take an end bucket.
inline std::uint32_t RunGuideBucket(float draw, float scale, std::uint32_t buckets)
{
    const float f = draw * scale;
    if (f >= 0.0f && f < static_cast<float>(buckets))
        return static_cast<std::uint32_t>(f);
    return f >= 0.0f ? buckets - 1 : 0;
}

}  // namespace Orvex
