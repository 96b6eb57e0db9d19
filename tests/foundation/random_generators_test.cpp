/*
 * Compares the random generators with references computed in another way: std::mt19937, a Sobol
 * sequence built from its direction numbers, and radical inverses. Other tests run two generators
 * from one seed side by side, which works only while both consume the same number of draws. The
 * last part covers the conversions from unit draws to integers, the per-worker generator tables
 * and the table of centred Sobol pairs. Those tables are shared state, so the tests reseed or
 * rebuild them before comparing values.
 */
#include "foundation/ParallelFor.h"
#include "foundation/RandomGeneratorHalton.h"
#include "foundation/RandomGeneratorMersenne.h"
#include "foundation/RandomGeneratorSobol.h"
#include "foundation/SobolPointTable.h"
#include "foundation/Team.h"
#include "foundation/WorkerGenerators.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <type_traits>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace Orvex;

// Advances the caller's generator by count floats, so two calls in a row return consecutive
// stretches of the stream.
std::vector<float> Draw(RandomNumberGenerator& generator, int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(generator.NextFloat());
    return values;
}

// ---- Mersenne twister ----

TEST(Mersenne, MatchesTheReferenceTwisterWordForWord)
{
    for (const std::uint32_t seed : {5489u, 0u, 42u, 0xFFFFFFFFu}) {
        RandomGeneratorMersenne ours(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i)  // several regenerations
            ASSERT_EQ(ours.NextUInt(), reference()) << "seed " << seed << " word " << i;
    }
}

TEST(Mersenne, ReseedingRestartsTheStream)
{
    RandomGeneratorMersenne generator(7);
    // 700 draws pass the twister's 624-word state, so reseeding has to reset the read position as
    // well as the words.
    const std::vector<float> first = Draw(generator, 700);
    generator.Seed(7);
    EXPECT_EQ(Draw(generator, 700), first);
}

TEST(Mersenne, FloatsAreTheWordsScaledByTwoToTheMinus32)
{
    RandomGeneratorMersenne generator(99);
    std::mt19937 reference(99);
    for (int i = 0; i < 1000; ++i) {
        // The word is rounded to a float first, and scaling by a power of two is then exact, which
        // allows an equality check. Words near 2^32 round up, so a float of exactly 1.0 is
        // possible.
        const float expected = static_cast<float>(reference()) * 0x1p-32f;
        ASSERT_EQ(generator.NextFloat(), expected);
    }
}

TEST(Mersenne, IndicesCoverZeroToNInclusive)
{
    RandomGeneratorMersenne generator(3);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(generator.NextIndex(0), 0u);

    constexpr int kDraws = 60000;
    std::array<int, 6> hits{};
    for (int i = 0; i < kDraws; ++i) {
        // The bound is inclusive: an argument of 5 gives six values, 0 to 5, hence six counters.
        const std::uint32_t index = generator.NextIndex(5);
        ASSERT_LE(index, 5u);
        ++hits[index];
    }
    // Each value is expected 10000 times with a margin of 1000. Chance alone spreads the counts by
    // about 91, and the fixed seed makes the outcome repeatable.
    for (const int h : hits)
        EXPECT_NEAR(h, kDraws / 6, kDraws / 60);

    // The full range needs no mask and no rejection: the words pass unchanged.
    RandomGeneratorMersenne twin(3);
    RandomGeneratorMersenne full(3);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(full.NextIndex(0xFFFFFFFFu), twin.NextUInt());
}

// ---- Sobol ----

// The one-dimensional sequence built independently: direction numbers of the
// polynomial x + 1 in 30 bits, points in Gray-code order.
std::vector<float> ReferenceSobol1(std::uint32_t shift, int skip, int count)
{
    // Numbered from 1 so that v[j] belongs to bit j - 1; v[0] stays unused.
    std::array<std::uint32_t, 31> v{};
    v[1] = 1u << 29;
    // Read as 30-bit fractions, the first entries are 0.5, 0.75 and 0.625: 0x20000000, 0x30000000,
    // 0x28000000.
    for (int j = 2; j <= 30; ++j)
        v[j] = v[j - 1] ^ (v[j - 1] >> 1);
    std::vector<float> values;
    for (int k = skip; k < skip + count; ++k) {
        // Neighbouring k differ in one Gray-code bit, so a generator can step with a single XOR,
        // while this function builds each point from scratch. For k = 64 the code is 64 ^ 32 = 96,
        // which selects v[6] and v[7].
        const std::uint32_t gray = static_cast<std::uint32_t>(k) ^ (static_cast<std::uint32_t>(k) >> 1);
        // The shift is XORed into every point. Dropping two bits fits the seed into 30, so seeds
        // that differ only in their lowest two bits give the same sequence.
        std::uint32_t x = shift >> 2;
        for (int bit = 0; bit < 30; ++bit)
            if ((gray >> bit) & 1u)
                x ^= v[bit + 1];
        values.push_back(static_cast<float>(x) * 0x1p-30f);
    }
    return values;
}

TEST(Sobol, OneDimensionStartsAtItsSixtyFourthPoint)
{
    for (const std::uint32_t seed : {0u, 0x12345678u}) {
        RandomGeneratorSobol<1> generator(seed);
        EXPECT_EQ(Draw(generator, 300), ReferenceSobol1(seed, 64, 300)) << seed;
    }
}

TEST(Sobol, TwoDimensionsAlternateCoordinatesOfSuccessivePoints)
{
    RandomGeneratorSobol<2> pairs(0xBEEF);
    RandomGeneratorSobol<1> firstDimension(0xBEEF);
    for (int i = 0; i < 200; ++i) {
        // The first coordinate of each pair must equal the one-dimensional stream of the same
        // seed; the second is only checked for its range, with 1.0 allowed.
        ASSERT_EQ(pairs.NextFloat(), firstDimension.NextFloat()) << i;
        const float y = pairs.NextFloat();
        ASSERT_GE(y, 0.0f);
        ASSERT_LE(y, 1.0f);
    }
}

TEST(Sobol, AlignedBlocksOfPointsStratifyTheSquare)
{
    // Points 64 .. 127 of the sequence, the first 64 handed out: one in every cell of an
    // 8 x 8 grid, and one in every column of a 64 x 1 grid.
    RandomGeneratorSobol<2> generator(0);
    std::set<int> cells;
    std::set<int> columns;
    for (int i = 0; i < 64; ++i) {
        const float x = generator.NextFloat();
        const float y = generator.NextFloat();
        // Numbers the grid cells column by column: x = 0.3, y = 0.9 gives 2 * 8 + 7 = 23. With 64
        // points, 64 distinct numbers mean that no cell was hit twice.
        cells.insert(static_cast<int>(x * 8) * 8 + static_cast<int>(y * 8));
        columns.insert(static_cast<int>(x * 64));
    }
    EXPECT_EQ(cells.size(), 64u);
    EXPECT_EQ(columns.size(), 64u);
}

TEST(Sobol, SeedingAndCopyingGiveIndependentRepeatableStreams)
{
    RandomGeneratorSobol<2> generator(11);
    // An odd number of draws stops between the two coordinates of a point, so the copy must also
    // carry the read position.
    Draw(generator, 17);
    RandomGeneratorSobol<2> copy(generator);  // continues from the same state...
    const std::vector<float> ahead = Draw(generator, 50);
    EXPECT_EQ(Draw(copy, 50), ahead);  // ...without sharing it

    // 67 draws have been taken by now, again an odd number, so seeding has to return to the first
    // coordinate as well as to the first point.
    generator.Seed(11);
    const std::vector<float> first = Draw(generator, 50);
    generator.Seed(11);
    EXPECT_EQ(Draw(generator, 50), first);
    RandomGeneratorSobol<2> fresh(11);
    EXPECT_EQ(Draw(fresh, 50), first);
}

TEST(Sobol, IndicesStayBelowN)
{
    RandomGeneratorSobol<1> generator(5);
    std::array<int, 10> hits{};
    for (int i = 0; i < 10000; ++i) {
        // The argument is the number of values here, 0 to 9, whereas the Mersenne generator's
        // NextIndex includes its bound.
        const std::uint32_t index = generator.NextIndex(10);
        ASSERT_LT(index, 10u);
        ++hits[index];
    }
    for (const int h : hits)
        EXPECT_NEAR(h, 1000, 20);  // low discrepancy: far tighter than chance
}

TEST(Sobol, AnExhaustedSequenceKeepsHandingOutWrittenCoordinates)
{
    // At a counter whose 30 low bits are all ones there is no direction number; the
    // sequence steps past it and forms the next point.
    RandomGeneratorSobolImpl state(6, 0);
    state.counter = (1u << 30) - 1;
    // Places the reader on the last coordinate, so that a single draw finishes this point and
    // forces the step under test.
    state.read = state.dimensions - 1;
    const std::array<std::uint32_t, 6> before = state.x;
    state.NextFloat();  // the last coordinate of the current point
    for (unsigned k = 0; k < 6; ++k) {
        // After the all-ones counter comes 2^30, whose lowest zero bit is bit 0, so each
        // coordinate changes by the first direction number of its dimension.
        const std::uint32_t expected = before[k] ^ state.v[k + 1];
        EXPECT_EQ(state.NextFloat(), static_cast<float>(expected) * 0x1p-30f) << k;
    }
    // Stepping past the gap and forming one point gives 2^30 + 1; handing out its six coordinates
    // forms another.
    EXPECT_EQ(state.counter, (1u << 30) + 2);
}

// ---- Halton ----

double RadicalInverse(std::uint64_t index, unsigned base)
{
    // Mirrors the digits of index behind the point. Index 6 in base 2 is 110, read from the low
    // end as 0 * 0.5 + 1 * 0.25 + 1 * 0.125 = 0.375. Index 0 gives 0.
    double result = 0.0;
    double scale = 1.0 / base;
    for (; index > 0; index /= base, scale /= base)
        result += static_cast<double>(index % base) * scale;
    return result;
}

TEST(Halton, SeedZeroRunsTheRadicalInversesFromIndex64)
{
    // Base 2 is exact in single precision; the single-precision carry test lets the
    // larger bases drift from the exact inverses, so only the first two are compared.
    RandomGeneratorHalton generator(0, 2);
    for (std::uint64_t index = 64; index < 264; ++index) {
        ASSERT_EQ(generator.NextFloat(), static_cast<float>(RadicalInverse(index, 2))) << index;
        ASSERT_NEAR(generator.NextFloat(), RadicalInverse(index, 3), 1e-5) << index;
    }
}

TEST(Halton, EveryStartEndsInTheUnitInterval)
{
    // The largest seeds start a coordinate at exactly 1.0.
    for (const std::uint32_t seed : {0xFFFFFFFFu, 0xFFFFFF80u, 0x80000000u, 12345u}) {
        RandomGeneratorHalton generator(seed, 6);
        for (int i = 0; i < 600; ++i) {
            const float value = generator.NextFloat();
            ASSERT_GE(value, 0.0f) << seed;
            ASSERT_LE(value, 1.0f) << seed;
        }
    }
}

// ---- all kinds ----

template <class Generator>
Generator Make(std::uint32_t seed)
{
    // Halton also needs a number of dimensions. The choice must be made at compile time, since a
    // plain if would require both constructor calls to compile for every type.
    if constexpr (std::is_same_v<Generator, RandomGeneratorHalton>)
        return Generator(seed, 2);
    else
        return Generator(seed);
}

template <class Generator>
class EveryKind : public testing::Test {};
using Kinds = testing::Types<RandomGeneratorMersenne, RandomGeneratorSobol<1>, RandomGeneratorSobol<2>,
                             RandomGeneratorHalton>;
TYPED_TEST_SUITE(EveryKind, Kinds);

TYPED_TEST(EveryKind, ChanceOfOneIsCertainAndOfZeroNeedsAZeroDraw)
{
    auto generator = Make<TypeParam>(1234);
    auto twin = Make<TypeParam>(1234);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(generator.Chance(1.0f));
        // Chance(1.0f) uses up a draw even though its answer is certain, so the twin has to skip
        // one to stay in step.
        twin.NextFloat();
        ASSERT_EQ(generator.Chance(0.0f), twin.NextFloat() == 0.0f);
    }
}

TYPED_TEST(EveryKind, DerivedDrawsFollowTheFloatStream)
{
    auto generator = Make<TypeParam>(77);
    auto twin = Make<TypeParam>(77);
    for (int i = 0; i < 500; ++i) {
        // Exact equality holds because both sides do the same float multiplication on the same
        // draw; each derived call takes one float.
        ASSERT_EQ(generator.Uniform(3.0f), twin.NextFloat() * 3.0f);
        ASSERT_EQ(generator.CoinFlip(), twin.NextFloat() <= 0.5f);
    }
}

TEST(Generators, SeedingFromTheTimeTwiceInOneTickDiffers)
{
    RandomGeneratorMersenne a;
    RandomGeneratorMersenne b;
    EXPECT_NE(Draw(a, 4), Draw(b, 4));
    // Equal arguments must still give different seeds, so the function depends on something that
    // changes between calls.
    EXPECT_NE(MixTimeSeed(1700000000, 55), MixTimeSeed(1700000000, 55));
}

TEST(UnitDraws, ConvertWithoutPassingTheirRange)
{
    EXPECT_EQ(UnitDrawToIndex(1.0f, 10), 10u);
    // The largest float below 1 scales to just under 10 and is truncated to 9, so index 10 needs a
    // draw of exactly 1.0.
    EXPECT_EQ(UnitDrawToIndex(0.99999994f, 10), 9u);
    EXPECT_EQ(UnitDrawToIndex(1.0f, 0xFFFFFFFFu), 0xFFFFFFFFu);  // float(n) rounds up to 2^32
    EXPECT_EQ(UnitDrawToIndex(-1e-12f, 10), 0u);
    // 1.0 scales to 2^32, which wraps to 0 in 32 bits.
    EXPECT_EQ(UnitDrawToUInt(1.0f), 0u);
    EXPECT_EQ(UnitDrawToUInt(0.5f), 0x80000000u);
}

// ---- per-worker tables and the point table ----

TEST(WorkerGenerators, AGivenSeedRepeatsEveryEntrysStream)
{
    const std::uint64_t workers = GetProcessorCount();
    // Notes the first word and the first Sobol float each worker draws, then compares them with
    // fresh generators. Those draws advance the shared tables, so a reseed has to precede every
    // call.
    const auto firstWords = [&] {
        std::vector<std::uint32_t> words(workers);
        std::vector<float> sobol(workers);
        std::vector<bool> seen(workers, false);
        std::mutex lock;
        // 64 indices per worker make it likely, not certain, that each one gets some; seen records
        // which did.
        ParallelForDynamic(workers * 64, [&](std::uint64_t) {
            const int w = CurrentWorkerIndex();
            // Needed even though workers write different elements: vector<bool> packs its flags
            // into shared words, so unguarded writes to neighbours would race.
            const std::lock_guard guard(lock);
            if (!seen[w]) {
                seen[w] = true;
                words[w] = GetWorkerMersenne().NextUInt();
                sobol[w] = GetWorkerSobol2().NextFloat();
            }
        });
        for (std::uint64_t w = 0; w < workers; ++w) {
            if (!seen[w])
                continue;  // this worker took no index this time
            // Entry w is seeded with its own number added, so workers given one seed still draw
            // different streams.
            EXPECT_EQ(words[w], RandomGeneratorMersenne(static_cast<std::uint32_t>(w) + 42 + 89726349).NextUInt()) << w;
            EXPECT_EQ(sobol[w], RandomGeneratorSobol<2>(static_cast<std::uint32_t>(w) + 42 + 89726349).NextFloat()) << w;
        }
    };
    ReseedWorkerGenerators(42);
    firstWords();
    ReseedWorkerGenerators(42);  // the next render repeats
    firstWords();

    ReseedWorkerGenerators(42);
    // Outside the loop the calling thread uses entry 0, so nothing is added for the worker.
    EXPECT_EQ(GetWorkerSobol1().NextFloat(), RandomGeneratorSobol<1>(42 + 89726349).NextFloat());
}

TEST(WorkerGenerators, EntriesStayInPlaceAcrossReseeding)
{
    RandomGeneratorMersenne* const before = &GetWorkerMersenne();
    InitWorkerMersenneGenerators();
    ReseedWorkerGenerators(std::nullopt);
    // Seeding must refill the existing entries, because a reallocated table would leave references
    // to its generators dangling.
    EXPECT_EQ(&GetWorkerMersenne(), before);
}

TEST(SobolPointTable, HoldsCentredSobolPairsAndWraps)
{
    BuildSobolPointTable(9);
    RandomGeneratorSobol<2> reference(9);
    for (std::uint16_t i = 0; i < 1000; ++i) {
        const Vector2 pair = SobolPointPair(0, i);
        // Pair i holds draws 2i and 2i + 1. Separate statements keep x ahead of y when reading the
        // reference.
        ASSERT_EQ(pair.x, reference.NextFloat() - 0.5f);
        ASSERT_EQ(pair.y, reference.NextFloat() - 0.5f);
    }
    // The two arguments are added and wrapped at 65536: 65535 + 3 gives 2, and below 10 + 65530
    // gives 4.
    EXPECT_EQ(SobolPointPair(65535, 3), SobolPointPair(0, 2));
    EXPECT_EQ(SobolPointPair(10, 65530), SobolPointPair(4, 0));
    // The counter is 32 bits wide because a 16-bit one would wrap before reaching 65536 and never
    // end the loop.
    for (std::uint32_t i = 0; i < 65536; i += 97) {
        const Vector2 pair = SobolPointPair(0, static_cast<std::uint16_t>(i));
        ASSERT_GE(pair.x, -0.5f);
        ASSERT_LE(pair.y, 0.5f);
    }
}

}  // namespace
