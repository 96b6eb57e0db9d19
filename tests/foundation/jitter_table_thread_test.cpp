// Alone in its executable: the jitter table is drawn once per process, at its first use.
#include "foundation/ImagePlaneGenerators.h"
#include "foundation/PoissonDiscTable.h"
#include "foundation/SeedOption.h"
#include "foundation/WorkerGenerators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace Orvex;

struct Counts {
    std::uint64_t GetWidth() const { return width; }
    std::uint64_t GetHeight() const { return height; }
    std::uint16_t& At(std::uint64_t x, std::uint64_t y) { return cells[y * width + x]; }

    std::uint64_t width, height;
    std::vector<std::uint16_t> cells = std::vector<std::uint16_t>(width * height, 0);
};

// A seeded render repeats only if the table comes from the stream of the thread that asks for
// the positions, whichever worker writes the first of them in a parallel round.
TEST(JitterTable, AParallelRoundDrawsItFromTheCallingThreadsStream)
{
    SetSeedOption(4321);
    constexpr std::uint32_t kStream = 99;
    GetWorkerMersenne().Seed(kStream);
    Counts counts{200, 100};
    auto generator = MakeRandomOrderGenerator(counts, 200, 100, Pixel::Region(0, 0, 200, 100), 20000, 1);
    PositionList positions;
    // Far more than one thread hands out: the round is drawn on the workers.
    ASSERT_EQ(generator->NextBatch(positions, 20000), 20000u);

    GetWorkerMersenne().Seed(kStream);
    PoissonDiscTable expected;
    expected.Build();
    const PoissonDiscTable& table = GetPoissonDiscTable();
    for (std::size_t n = 0; n < PoissonDiscTable::kPointCount; ++n) {
        EXPECT_EQ(table.Pair(n).x, expected.Pair(n).x) << n;
        EXPECT_EQ(table.Pair(n).y, expected.Pair(n).y) << n;
    }
    SetSeedOption(std::nullopt);
}

} // namespace
