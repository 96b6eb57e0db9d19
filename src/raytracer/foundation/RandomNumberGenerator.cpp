/*
 * Supplies the draws that generators share and the seeds taken from time. Uniform, Chance and
 * CoinFlip each consume one NextFloat of the derived generator, and SeedFromTime hands a new
 * TimeSeed to its Seed. The two UnitDraw functions convert float draws for generators whose stream
 * is floats.
 */
#include "foundation/RandomNumberGenerator.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace Orvex {

namespace {

std::atomic<std::uint32_t> seedMixCounter{0};

template <class Integer>
std::uint32_t HashBytes(Integer value)
{
    // Least significant byte first, as the value lies in memory on this platform.
    std::uint32_t hash = 0;
    // Each byte enters as a digit in base 257, and the unsigned sum wraps modulo 2^32.
    for (unsigned i = 0; i < sizeof(Integer); ++i)
        hash = hash * 257u + static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFFu);
    return hash;
}

}  // namespace

float RandomNumberGenerator::Uniform(float max)
{
    return NextFloat() * max;
}

bool RandomNumberGenerator::Chance(float p)
{
    // Equality counts, so a draw of exactly 1.0 still passes p = 1.
    return NextFloat() <= p;
}

bool RandomNumberGenerator::CoinFlip()
{
    return Chance(0.5f);
}

void RandomNumberGenerator::SeedFromTime()
{
    Seed(TimeSeed());
}

std::uint32_t UnitDrawToIndex(float unit, std::uint32_t n)
{
    const float scaled = unit * static_cast<float>(n);
    // Written as a negation so that NaN also gives 0 and never reaches the integer conversion.
    if (!(scaled > 0.0f))
        return 0;
    // float(n) rounds up for the largest n.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(scaled), n));
}

std::uint32_t UnitDrawToUInt(float unit)
{
    const float scaled = unit * 0x1p32f;
    if (!(scaled > 0.0f))
        return 0;
    // Goes through 64 bits because a draw of 1.0 scales to 2^32, which narrows to 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(scaled));
}

std::uint32_t MixTimeSeed(std::int64_t time, std::uint32_t clock)
{
    const std::uint32_t h1 = HashBytes(time);
    const std::uint32_t h2 = HashBytes(clock);
    // Relaxed order is enough: callers need distinct counter values, and no other data depends on
    // them.
    return (h1 + seedMixCounter.fetch_add(1, std::memory_order_relaxed)) ^ h2;
}

std::uint32_t TimeSeed()
{
    return MixTimeSeed(static_cast<std::int64_t>(std::time(nullptr)), ClockSeed());
}

std::uint32_t ClockSeed()
{
    return static_cast<std::uint32_t>(std::clock());
}

}  // namespace Orvex
