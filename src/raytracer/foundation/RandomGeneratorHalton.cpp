/*
 * Steps a Halton point in place: each coordinate's next value follows from its present one and its
 * base, with no point index kept. Index and word draws go through NextFloat, so all kinds of draw
 * consume one stream, coordinate by coordinate, and reading the last one forms the next point.
 */
#include "foundation/RandomGeneratorHalton.h"

#include <algorithm>

namespace Orvex {

namespace {

constexpr std::array<float, RandomGeneratorHalton::kMaxDimensions> kBase{2, 3, 5, 7, 11, 13};
constexpr unsigned kSkippedPoints = 64;

}  // namespace

RandomGeneratorHalton::RandomGeneratorHalton(unsigned dimensions_)
    : dimensions(std::clamp(dimensions_, 1u, kMaxDimensions))
{
    SeedFromTime();
}

RandomGeneratorHalton::RandomGeneratorHalton(std::uint32_t seed, unsigned dimensions_)
    : dimensions(std::clamp(dimensions_, 1u, kMaxDimensions))
{
    Seed(seed);
}

void RandomGeneratorHalton::Seed(std::uint32_t value)
{
    read = 0;
    point.fill(static_cast<float>(value) * 0x1p-32f);
    for (unsigned i = 0; i < kSkippedPoints; ++i)
        Advance();
}

void RandomGeneratorHalton::Advance()
{
    for (unsigned k = 0; k < dimensions; ++k) {
        float& x = point[k];
        // Adds 1/base while that stays below 1, otherwise carries into the finer digits. In base
        // 2, 0.5 has no room, so h stops at 0.25 with hh at 0.5 and x becomes 0.25; the next step
        // adds 0.5 and gives 0.75.
        const float inv = 1.0f / kBase[k];
        const float r = (1.0f - x) - 1e-10f;
        if (inv < r) {
            x += inv;
        } else {
            // A coordinate at 1.0 (the largest seeds, or rounding) leaves no room below r;
            // stopping once h underflows wraps it to the start instead of looping forever.
            float h = inv;
            float hh;
            do {
                hh = h;
                h *= inv;
            } while (h >= r && h > 0.0f);
            x += hh + h - 1.0f;
        }
    }
    read = 0;
}

float RandomGeneratorHalton::NextFloat()
{
    // Saved first, because Advance overwrites the point.
    const float value = point[read];
    if (++read >= dimensions)
        Advance();
    return value;
}

std::uint32_t RandomGeneratorHalton::NextIndex(std::uint32_t n)
{
    return UnitDrawToIndex(NextFloat(), n);
}

std::uint32_t RandomGeneratorHalton::NextUInt()
{
    return UnitDrawToUInt(NextFloat());
}

}  // namespace Orvex
