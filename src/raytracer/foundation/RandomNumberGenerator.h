#pragma once
// The one interface every stochastic decision of the renderer draws from. A generator
// carries state and is not thread-safe: each worker keeps its own (WorkerGenerators.h).
#include <cstdint>

namespace Orvex {

// Generators live in tables, statics and members and are destroyed through their own
// type, so the interface has no virtual destructor.
class RandomNumberGenerator {
public:
    virtual float Uniform(float max);
    // In [0, 1]; the next number of the stream.
    virtual float NextFloat() = 0;
    virtual std::uint32_t NextIndex(std::uint32_t n) = 0;
    virtual std::uint32_t NextUInt() = 0;
    virtual bool Chance(float p);
    virtual bool CoinFlip();
    virtual void SeedFromTime();
    virtual void Seed(std::uint32_t value) = 0;

protected:
    RandomNumberGenerator() = default;
    RandomNumberGenerator(const RandomNumberGenerator&) = default;
    RandomNumberGenerator& operator=(const RandomNumberGenerator&) = default;
    ~RandomNumberGenerator() = default;
};

// The index and word forms of a unit draw, for generators whose stream is floats: the
// draw times n (or 2^32) truncated. A draw of exactly 1.0 gives n (or the word 0); the
// index never passes n, and a draw below 0 gives 0.
std::uint32_t UnitDrawToIndex(float unit, std::uint32_t n);
std::uint32_t UnitDrawToUInt(float unit);

// A seed from a 64-bit time and a 32-bit clock reading. A process-wide counter enters
// every result, so two calls within one clock tick still differ.
std::uint32_t MixTimeSeed(std::int64_t time, std::uint32_t clock);

// MixTimeSeed of the current time and the process clock.
std::uint32_t TimeSeed();

// The process clock as a 32-bit value, the base of the clock-derived seeds.
std::uint32_t ClockSeed();

}  // namespace Orvex
