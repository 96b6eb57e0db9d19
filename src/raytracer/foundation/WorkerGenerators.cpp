/*
 * Gives each worker its own generators from one table per generator type, indexed by worker
 * number. Whichever getter or init function comes first builds and seeds that type's table; later
 * seeding overwrites the entries in place without a lock, so no worker may be drawing meanwhile.
 */
#include "foundation/WorkerGenerators.h"

#include "foundation/Team.h"

#include <vector>

namespace Orvex {

namespace {

constexpr std::uint32_t kSeedOffset = 89726349u;

template <class Generator>
std::vector<Generator>& Table()
{
    // Built once even if several threads arrive together.
    static std::vector<Generator> table = [] {
        const std::uint64_t count = GetProcessorCount();
        std::vector<Generator> entries;
        entries.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i)
            entries.emplace_back(ClockSeed() + static_cast<std::uint32_t>(i) + kSeedOffset);
        return entries;
    }();
    return table;
}

template <class Generator>
void Reseed(std::optional<std::uint32_t> seed)
{
    std::vector<Generator>& table = Table<Generator>();
    // With seed 5, entry 2 gets 2 + 5 + 89726349 = 89726356; the unsigned sum wraps at 2^32.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i].Seed(static_cast<std::uint32_t>(i) + (seed ? *seed : ClockSeed()) + kSeedOffset);
}

}  // namespace

RandomGeneratorMersenne& GetWorkerMersenne()
{
    // The index is unchecked: it must stay below the processor count that sized the table.
    return Table<RandomGeneratorMersenne>()[CurrentWorkerIndex()];
}

RandomGeneratorSobol<1>& GetWorkerSobol1()
{
    return Table<RandomGeneratorSobol<1>>()[CurrentWorkerIndex()];
}

RandomGeneratorSobol<2>& GetWorkerSobol2()
{
    return Table<RandomGeneratorSobol<2>>()[CurrentWorkerIndex()];
}

void InitWorkerMersenneGenerators()
{
    Reseed<RandomGeneratorMersenne>(std::nullopt);
}

void InitWorkerSobol1Generators()
{
    Reseed<RandomGeneratorSobol<1>>(std::nullopt);
}

void InitWorkerSobol2Generators()
{
    Reseed<RandomGeneratorSobol<2>>(std::nullopt);
}

void ReseedWorkerGenerators(std::optional<std::uint32_t> seed)
{
    Reseed<RandomGeneratorMersenne>(seed);
    Reseed<RandomGeneratorSobol<1>>(seed);
    Reseed<RandomGeneratorSobol<2>>(seed);
}

RandomGeneratorSobol<2>& GetImagePlaneSobol()
{
    // ReseedWorkerGenerators does not touch this one, so a fixed seed leaves its sequence running
    // on.
    static RandomGeneratorSobol<2> generator(TimeSeed());
    return generator;
}

}  // namespace Orvex
