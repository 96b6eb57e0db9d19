/*
 * Keeps one process-wide array of Sobol pairs, stored as x, y, x, y, which a build call refills in
 * place and lookups read without taking a lock.
 */
#include "foundation/SobolPointTable.h"

#include "foundation/RandomGeneratorSobol.h"
#include "foundation/RandomNumberGenerator.h"

#include <vector>

namespace Orvex {

namespace {

constexpr std::size_t kPairs = 65536;

void Fill(std::vector<float>& table, std::optional<std::uint32_t> seed)
{
    RandomGeneratorSobol<2> generator(seed ? *seed : ClockSeed());
    for (float& entry : table)
        entry = generator.NextFloat() - 0.5f;
}

std::vector<float>& Table()
{
    static std::vector<float> table = [] {
        std::vector<float> entries(2 * kPairs);
        Fill(entries, std::nullopt);
        return entries;
    }();
    return table;
}

}  // namespace

void BuildSobolPointTable(std::optional<std::uint32_t> seed)
{
    Fill(Table(), seed);
}

Vector2 SobolPointPair(std::uint16_t start, std::uint16_t i)
{
    const std::vector<float>& table = Table();
    // The sum is taken in size_t and then wrapped, so start 65535 with i = 2 gives pair 1, entries
    // 2 and 3.
    const std::size_t pair = (std::size_t{start} + i) % kPairs;
    return {table[2 * pair], table[2 * pair + 1]};
}

}  // namespace Orvex
