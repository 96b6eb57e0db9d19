/*
 * Tests fast float and bit helpers: approximate square roots, a fifth power, a closeness test and
 * the interleaving of two 16-bit values. The roots are checked twice, bit for bit on a few inputs
 * and by relative error over a wide range.
 */
#include "foundation/FastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace Orvex;

// Results are kept as bit patterns so that a change in the last bit fails. For 1.0 the expected
// pattern is just below that of 1, so an exact root would fail too.
struct FastSqrtCase {
    float x;
    std::uint32_t inverseBits;
    std::uint32_t sqrtBits;
};

// Bits worked out separately with single-precision rounding after every step.
TEST(FastSqrt, RoundsExactlyLikeTheEstimateWithOneNewtonStep)
{
    const FastSqrtCase cases[] = {
        {1.0f, 0x3f7f910f, 0x3f7f910f},   {4.0f, 0x3eff910f, 0x3fff910f},  {0.25f, 0x3fff910f, 0x3eff910f},
        {2.0f, 0x3f34f95e, 0x3fb4f95e},   {100.0f, 0x3dcc7b79, 0x411fc077}, {1e-6f, 0x4479cd78, 0x3a82f7f0},
        {3.0e7f, 0x393f34dc, 0x45aaf3b1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(FastInverseSqrt(c.x)), c.inverseBits) << c.x;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(FastSqrt(c.x)), c.sqrtBits) << c.x;
    }
}

TEST(FastSqrt, StaysWithinTheEstimateErrorOverManyMagnitudes)
{
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f) {
        const float exact = std::sqrt(x);
        // Dividing by the exact root makes the bound relative, 0.2% at each magnitude.
        EXPECT_NEAR(FastSqrt(x) / exact, 1.0f, 2e-3f) << x;
    }
}

TEST(FastSqrt, OfZeroIsZeroAndNegativeZeroIsDefined)
{
    EXPECT_EQ(FastSqrt(0.0f), 0.0f);
    // The sign bit must not overflow the magic-constant subtraction.
    EXPECT_EQ(FastSqrt(-0.0f), 0.0f);
}

TEST(Pow5, MatchesRepeatedSquaring)
{
    EXPECT_EQ(Pow5(2.0f), 32.0f);
    // 1.5 to the fifth is 7.59375, which a float holds exactly, and an odd power keeps the sign.
    EXPECT_EQ(Pow5(-1.5f), -7.59375f);
    EXPECT_EQ(Pow5(0.0f), 0.0f);
}

TEST(NearlyEqual, IsAnAbsoluteEpsilonTest)
{
    const float eps = std::numeric_limits<float>::epsilon();
    // The limit is inclusive: a difference of exactly epsilon still counts as near.
    EXPECT_TRUE(NearlyEqual(0.0f, eps));
    EXPECT_FALSE(NearlyEqual(0.0f, 2.0f * eps));
    // Absolute, not relative: neighbouring large floats differ by far more than epsilon.
    EXPECT_FALSE(NearlyEqual(1000.0f, std::nextafter(1000.0f, 2000.0f)));
    EXPECT_FALSE(NearlyEqual(std::nanf(""), std::nanf("")));
}

TEST(MortonInterleave16, InterleavesTheLowSixteenBits)
{
    struct Case {
        std::uint32_t x, y, expected;
    };
    // Bits of x go to even places and bits of y to odd ones: x = 3, binary 11, becomes 101, which
    // is 5. Bit 15 of both lands in bits 30 and 31.
    const Case cases[] = {
        {1, 0, 1},           {0, 1, 2},          {3, 0, 5},           {0xFFFF, 0, 0x55555555},
        {0, 0xFFFF, 0xAAAAAAAA}, {0xFFFF, 0xFFFF, 0xFFFFFFFF}, {0x8000, 0x8000, 0xC0000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MortonInterleave16(c.x, c.y), c.expected) << c.x << "," << c.y;
}

} // namespace
