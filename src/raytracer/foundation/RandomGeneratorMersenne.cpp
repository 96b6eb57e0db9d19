/*
 * Generates the 624 state words as a block, then hands them out one at a time through the
 * tempering in NextUInt. The float and index draws are built on those words. Seeding fills the
 * state and regenerates it at once, so output never comes from the raw seed words.
 */
#include "foundation/RandomGeneratorMersenne.h"

namespace Orvex {

namespace {

constexpr unsigned kShift = 397;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7fffffffu;
constexpr std::uint32_t kMatrix = 0x9908b0dfu;

}  // namespace

RandomGeneratorMersenne::RandomGeneratorMersenne()
{
    SeedFromTime();
}

RandomGeneratorMersenne::RandomGeneratorMersenne(std::uint32_t seed)
{
    Seed(seed);
}

void RandomGeneratorMersenne::Seed(std::uint32_t value)
{
    state[0] = value;
    for (std::uint32_t i = 1; i < kStateWords; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    Regenerate();
}

void RandomGeneratorMersenne::Regenerate()
{
    // Branch-free, and split where the word 397 ahead wraps round, so no index is reduced.
    const auto twist = [](std::uint32_t upper, std::uint32_t lower) {
        const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
        // The negated low bit is all ones for an odd y and zero for an even one, which applies the
        // matrix without a branch.
        return (y >> 1) ^ ((0u - (y & 1u)) & kMatrix);
    };
    // Updating in place makes the order matter. Up to i = 226 the word 397 ahead is still an old
    // one; from i = 227 the index wraps to state[0], which is already new.
    unsigned i = 0;
    for (; i < kStateWords - kShift; ++i)
        state[i] = state[i + kShift] ^ twist(state[i], state[i + 1]);
    for (; i < kStateWords - 1; ++i)
        state[i] = state[i + kShift - kStateWords] ^ twist(state[i], state[i + 1]);
    state[i] = state[kShift - 1] ^ twist(state[i], state[0]);
    next = 0;
    left = kStateWords;
}

std::uint32_t RandomGeneratorMersenne::NextUInt()
{
    if (left == 0)
        Regenerate();
    std::uint32_t y = state[next];
    ++next;
    --left;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

float RandomGeneratorMersenne::NextFloat()
{
    return static_cast<float>(NextUInt()) * 0x1p-32f;
}

std::uint32_t RandomGeneratorMersenne::NextIndex(std::uint32_t n)
{
    // Smears the highest set bit downwards to get the smallest all-ones mask covering n. For n = 5
    // the mask is 7, and draws of 6 or 7 are rejected, which keeps 0 to 5 equally likely. An index
    // can therefore use up several words.
    std::uint32_t mask = n;
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    std::uint32_t index;
    do
        index = NextUInt() & mask;
    while (index > n);
    return index;
}

}  // namespace Orvex
