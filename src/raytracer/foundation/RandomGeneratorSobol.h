#pragma once
// A digitally shifted Sobol sequence (Gray-code order, 30 bits, up to 6 dimensions).
// Successive NextFloat calls hand out the coordinates of one point in order, then
// those of the next.
#include "foundation/RandomNumberGenerator.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {

// The state of one Sobol generator.
struct RandomGeneratorSobolImpl {
    static constexpr unsigned kMaxDimensions = 6;
    static constexpr unsigned kBits = 30;

    // The seed's top 30 bits shift every dimension; the first 63 points are skipped.
    RandomGeneratorSobolImpl(unsigned dimensions, std::uint32_t seed);

    // A coordinate of a point from its word.
    static float ToCoordinate(std::uint32_t word) { return static_cast<float>(word) * 0x1p-30f; }

    float NextFloat();
    void FormNextPoint();
    // Whether the point `steps` points on is reached without a counter that FormNextPoint
    // steps over, so that it can be formed at once.
    bool CanJump(std::uint64_t steps) const;
    // The words of the point `steps` points on (CanJump) of a two-dimensional sequence.
    std::array<std::uint32_t, 2> WordsAhead(std::uint64_t steps) const;
    // The direction numbers of a two-dimensional sequence by value, so that a loop stepping
    // many points keeps them apart from what it writes and the words in registers.
    struct PairSteps {
        std::array<std::array<std::uint32_t, 2>, kBits> byBit;
        // The words after the point formed from counter value c (CanJump), from those before.
        void Step(std::array<std::uint32_t, 2>& words, std::uint32_t c) const
        {
            const std::array<std::uint32_t, 2>& flip = byBit[static_cast<unsigned>(std::countr_one(c))];
            words[0] ^= flip[0];
            words[1] ^= flip[1];
        }
    };
    PairSteps Steps() const;
    // As `steps` calls of FormNextPoint (CanJump), at a point's start.
    void Jump(std::uint64_t steps);

    std::array<float, kMaxDimensions> point{};
    std::uint32_t dimensions;
    std::uint32_t read = 0;
    std::uint32_t counter = 0;
    std::array<std::uint32_t, kMaxDimensions> x{};
    // Word (j - 1) * 6 + k is direction number j (1 .. 30) of dimension k (1 .. 6).
    std::vector<std::uint32_t> v;
};

class SobolSequenceBase : public RandomNumberGenerator {
public:
    SobolSequenceBase(unsigned dimensions, std::uint32_t seed);
    // Copies own their state: two generators never share one.
    SobolSequenceBase(const SobolSequenceBase& other);
    SobolSequenceBase& operator=(const SobolSequenceBase& other);
    ~SobolSequenceBase() = default;

    float NextFloat() override;
    // NextFloat times n, truncated: in [0, n), n only for a draw of exactly 1.0.
    std::uint32_t NextIndex(std::uint32_t n) override;
    // NextFloat times 2^32, truncated, low 32 bits.
    std::uint32_t NextUInt() override;
    // Replaces the state with a fresh one of the same dimension count.
    void Seed(std::uint32_t value) override;

    unsigned GetDimensions() const { return impl->dimensions; }
    // For forming many points at once.
    const RandomGeneratorSobolImpl& State() const { return *impl; }
    RandomGeneratorSobolImpl& State() { return *impl; }

private:
    std::shared_ptr<RandomGeneratorSobolImpl> impl;
};

template <unsigned Dimensions>
class RandomGeneratorSobol final : public SobolSequenceBase {
    static_assert(Dimensions >= 1 && Dimensions <= RandomGeneratorSobolImpl::kMaxDimensions);

public:
    explicit RandomGeneratorSobol(std::uint32_t seed) : SobolSequenceBase(Dimensions, seed) {}
};

}  // namespace Orvex
