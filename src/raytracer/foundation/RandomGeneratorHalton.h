#pragma once
// A randomised Halton sequence (random start, incremental radical inverse) of up to 6
// dimensions in the prime bases 2, 3, 5, 7, 11, 13.
#include "foundation/RandomNumberGenerator.h"

#include <array>
#include <cstdint>

namespace Orvex {

class RandomGeneratorHalton final : public RandomNumberGenerator {
public:
    static constexpr unsigned kMaxDimensions = 6;

    // Seeded from the time.
    explicit RandomGeneratorHalton(unsigned dimensions);
    RandomGeneratorHalton(std::uint32_t seed, unsigned dimensions);

    float NextFloat() override;
    // NextFloat times n, truncated: in [0, n), n only for a draw of exactly 1.0.
    std::uint32_t NextIndex(std::uint32_t n) override;
    // NextFloat times 2^32, truncated, low 32 bits.
    std::uint32_t NextUInt() override;
    // Every dimension starts at value * 2^-32; the first 64 points are skipped.
    void Seed(std::uint32_t value) override;

private:
    void Advance();

    std::array<float, kMaxDimensions> point{};
    std::uint32_t dimensions;
    std::uint32_t read = 0;
};

}  // namespace Orvex
