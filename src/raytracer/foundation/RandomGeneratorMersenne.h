#pragma once
// MT19937, the renderer's general-purpose source of random numbers.
#include "foundation/RandomNumberGenerator.h"

#include <array>
#include <cstdint>

namespace Orvex {

class RandomGeneratorMersenne final : public RandomNumberGenerator {
public:
    // Seeded from the time.
    RandomGeneratorMersenne();
    explicit RandomGeneratorMersenne(std::uint32_t seed);

    // NextUInt times 2^-32; the largest words round to exactly 1.0.
    float NextFloat() override;
    // Uniform in [0, n], n included.
    std::uint32_t NextIndex(std::uint32_t n) override;
    // The next tempered word.
    std::uint32_t NextUInt() override;
    void Seed(std::uint32_t value) override;

private:
    void Regenerate();

    static constexpr unsigned kStateWords = 624;

    std::array<std::uint32_t, kStateWords> state;
    std::uint64_t next = 0;
    std::uint32_t left = 0;
};

}  // namespace Orvex
