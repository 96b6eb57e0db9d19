/*
 * Produces Sobol points by xoring one direction number per dimension into a running word at each
 * step. The state's constructor derives the direction numbers from a shared table of starting
 * words, and NextFloat reads a point's coordinates before FormNextPoint replaces them. For two
 * dimensions, WordsAhead and Jump reach a later point without the ones between, which is valid
 * just where CanJump holds. SobolSequenceBase wraps one such state and clones it on copy.
 */
#include "foundation/RandomGeneratorSobol.h"

#include <algorithm>
#include <bit>

namespace Orvex {

namespace {

// The extra word is there because numbering starts at 1; word 0 stays unused.
constexpr unsigned kDirectionWords = RandomGeneratorSobolImpl::kBits * RandomGeneratorSobolImpl::kMaxDimensions + 1;
constexpr unsigned kSkippedPoints = 64;

// Degrees and coefficient bits of the primitive polynomials of dimensions 1 to 6.
constexpr std::array<unsigned, 6> kDegree{1, 2, 3, 3, 4, 4};
constexpr std::array<unsigned, 6> kCoefficients{0, 1, 1, 2, 1, 4};

const std::vector<std::uint32_t>& InitialDirectionTable()
{
    // Built once, on first use. Each generator copies it, since its constructor shifts and extends
    // the words in place.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> words(kDirectionWords, 0);
        constexpr std::array<std::uint32_t, 24> seedWords{1, 1, 1, 1, 1, 1, 3, 1, 3, 3, 1, 1,
                                                          5, 7, 7, 3, 3, 5, 15, 11, 5, 15, 13, 9};
        std::copy(seedWords.begin(), seedWords.end(), words.begin() + 1);
        return words;
    }();
    return table;
}

}  // namespace

RandomGeneratorSobolImpl::RandomGeneratorSobolImpl(unsigned dimensions_, std::uint32_t seed)
    : dimensions(std::clamp(dimensions_, 1u, kMaxDimensions)), v(InitialDirectionTable())
{
    // Dropping two bits leaves a 30-bit word. The direction numbers also stay below 2^30, so the
    // xors never carry a word out of that range.
    x.fill(seed >> 2);
    const auto at = [this](unsigned j, unsigned k) -> std::uint32_t& { return v[(j - 1) * kMaxDimensions + k]; };
    for (unsigned k = 1; k <= kMaxDimensions; ++k) {
        const unsigned m = kDegree[k - 1];
        // Moves starting word j up to the top of the 30 bits: the 1 of j = 1 becomes 2^29, which
        // is coordinate 0.5.
        for (unsigned j = 1; j <= m; ++j)
            at(j, k) <<= kBits - j;
        // The remaining numbers follow from the m before them, overwriting any starting words
        // beyond the degree. In dimension 1, where m = 1, number 2 is 2^29 xor 2^28, or 0.75 as a
        // coordinate.
        for (unsigned j = m + 1; j <= kBits; ++j) {
            unsigned bits = kCoefficients[k - 1];
            std::uint32_t i = at(j - m, k);
            i ^= i >> m;
            // The lowest coefficient bit belongs to l = m - 1 and the highest to l = 1. With m = 1
            // the loop does not run.
            for (unsigned l = m - 1; l >= 1; --l, bits >>= 1) {
                if ((bits & 1u) != 0)
                    i ^= at(j - l, k);
            }
            at(j, k) = i;
        }
    }
    for (unsigned i = 0; i < kSkippedPoints; ++i)
        FormNextPoint();
}

void RandomGeneratorSobolImpl::FormNextPoint()
{
    // A counter whose 30 low bits are all ones names no direction number. Stepping past
    // it keeps the point in place instead of handing out a coordinate never written.
    unsigned j;
    // Picks the counter's lowest zero bit, counted from 1: counter 5 is 101 in binary and gives j
    // = 2.
    do
        j = 1 + static_cast<unsigned>(std::countr_one(counter++));
    while (j > kBits);
    for (unsigned k = 1; k <= dimensions; ++k) {
        x[k - 1] ^= v[(j - 1) * kMaxDimensions + k];
        point[k - 1] = ToCoordinate(x[k - 1]);
    }
    read = 0;
}

// Two dimensions are required because WordsAhead and Jump carry two words. The last counter value
// used is counter + steps - 1, so the sum itself may reach 2^30 - 1. The limit also keeps the
// flipped bits within the 30 rows of v.
bool RandomGeneratorSobolImpl::CanJump(std::uint64_t steps) const
{
    // The counter values used lie below the first whose 30 low bits are all ones.
    return dimensions == 2 && std::uint64_t{counter} + steps <= (1u << kBits) - 1;
}

std::array<std::uint32_t, 2> RandomGeneratorSobolImpl::WordsAhead(std::uint64_t steps) const
{
    // A Gray-code step from counter value c flips the direction number of c's lowest zero bit,
    // so the flips from counter to counter + steps are the bits where their Gray codes differ.
    const auto gray = [](std::uint64_t c) { return c ^ (c >> 1); };
    // From counter 4, three steps flip bits 0, 1 and 0. The two flips of bit 0 cancel, and the
    // Gray codes 110 and 100 differ in bit 1 alone.
    std::uint64_t flips = gray(counter + steps) ^ gray(counter);
    std::array<std::uint32_t, 2> words{x[0], x[1]};
    for (unsigned bit = 0; flips != 0; ++bit, flips >>= 1) {
        if ((flips & 1u) != 0) {
            words[0] ^= v[bit * kMaxDimensions + 1];
            words[1] ^= v[bit * kMaxDimensions + 2];
        }
    }
    return words;
}

RandomGeneratorSobolImpl::PairSteps RandomGeneratorSobolImpl::Steps() const
{
    PairSteps steps;
    // Pairs are indexed from bit 0, so byBit[1] holds words 7 and 8 of v, direction number 2 of
    // both dimensions.
    for (unsigned bit = 0; bit < kBits; ++bit)
        steps.byBit[bit] = {v[bit * kMaxDimensions + 1], v[bit * kMaxDimensions + 2]};
    return steps;
}

void RandomGeneratorSobolImpl::Jump(std::uint64_t steps)
{
    // Must come before the counter moves, since WordsAhead measures from the present counter.
    const std::array<std::uint32_t, 2> words = WordsAhead(steps);
    counter = static_cast<std::uint32_t>(counter + steps);
    for (unsigned k = 0; k < 2; ++k) {
        x[k] = words[k];
        point[k] = ToCoordinate(x[k]);
    }
    read = 0;
}

float RandomGeneratorSobolImpl::NextFloat()
{
    const float value = point[read];
    if (++read >= dimensions)
        FormNextPoint();
    return value;
}

SobolSequenceBase::SobolSequenceBase(unsigned dimensions, std::uint32_t seed)
    : impl(std::make_shared<RandomGeneratorSobolImpl>(dimensions, seed))
{
}

SobolSequenceBase::SobolSequenceBase(const SobolSequenceBase& other)
    : RandomNumberGenerator(other), impl(std::make_shared<RandomGeneratorSobolImpl>(*other.impl))
{
}

SobolSequenceBase& SobolSequenceBase::operator=(const SobolSequenceBase& other)
{
    if (this != &other)
        impl = std::make_shared<RandomGeneratorSobolImpl>(*other.impl);
    return *this;
}

float SobolSequenceBase::NextFloat()
{
    return impl->NextFloat();
}

std::uint32_t SobolSequenceBase::NextIndex(std::uint32_t n)
{
    return UnitDrawToIndex(NextFloat(), n);
}

std::uint32_t SobolSequenceBase::NextUInt()
{
    return UnitDrawToUInt(NextFloat());
}

void SobolSequenceBase::Seed(std::uint32_t value)
{
    // The old state is freed here, so a reference taken earlier from State() must not be used
    // afterwards. Assignment replaces it in the same way.
    impl = std::make_shared<RandomGeneratorSobolImpl>(impl->dimensions, value);
}

}  // namespace Orvex
