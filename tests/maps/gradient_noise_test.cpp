/*
 * Pins the lattice tables, the coordinate split and the octave sums behind the gradient noise
 * functions. Exact table entries are checked first, then properties of the single noise functions,
 * and finally the fractal and turbulence sums, which are compared with sums written out from those
 * functions. Infinite and NaN inputs are included because the sums rely on them giving 0 once the
 * frequency overflows.
 */
#include "maps/GradientNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Orvex;

TEST(NoiseTables, PermutationIsTheFixedShuffleRepeated)
{
    const NoiseTables& t = GetNoiseTables();
    // Any other shuffle would pass the permutation check below and still change every noise
    // pattern, so some entries are pinned by value.
    const std::int32_t first[] = {36, 22, 305, 148, 176, 350, 405, 30};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.p[i], first[i]) << i;
    EXPECT_EQ(t.p[508], 243);
    EXPECT_EQ(t.p[509], 86);
    EXPECT_EQ(t.p[510], 168);
    EXPECT_EQ(t.p[511], 340);
    std::vector<bool> seen(512, false);
    for (int i = 0; i < 512; ++i) {
        // The range is asserted, not just expected, because the value indexes seen on the next
        // lines.
        ASSERT_GE(t.p[i], 0);
        ASSERT_LT(t.p[i], 512);
        seen[t.p[i]] = true;
        // The repeat lets a sum of two indices, at most 511 + 511 = 1022, be looked up without
        // wrapping it first.
        EXPECT_EQ(t.p[i + 512], t.p[i]);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 512);
}

TEST(NoiseTables, GradientsLieInsideTheirBallsAndRepeat)
{
    const NoiseTables& t = GetNoiseTables();
    for (int i = 0; i < 512; ++i) {
        EXPECT_GE(t.g1[i], -1.0f);
        // The largest value is 511/512: -1 can occur, +1 cannot.
        EXPECT_LE(t.g1[i], 0.998046875f);
        // The gradients need not have unit length; they only have to stay within the unit ball.
        EXPECT_LE(t.g2[i][0] * t.g2[i][0] + t.g2[i][1] * t.g2[i][1], 1.0f);
        float l3 = 0.0f, l4 = 0.0f;
        for (float c : t.g3[i])
            l3 += c * c;
        for (float c : t.g4[i])
            l4 += c * c;
        EXPECT_LE(l3, 1.0f);
        EXPECT_LE(l4, 1.0f);
        EXPECT_EQ(t.g1[i + 512], t.g1[i]);
        EXPECT_EQ(t.g4[i + 512], t.g4[i]);
    }
    // Components are multiples of 1/512.
    EXPECT_EQ(std::fmod(t.g3[7][1] * 512.0f, 1.0f), 0.0f);
}

TEST(NoiseCell, SplitsIntoIndexAndFraction)
{
    struct Case {
        float x;
        std::int32_t index;
        float fraction;
    };
    // The index is not floor(x) modulo 512. That would give 511 for both -0.25 and 511.5, where 0
    // is expected, and 510 for -1.25, where 511 is expected. The fraction is measured up from the
    // next lower integer.
    for (const Case c : {Case{2.25f, 2, 0.25f}, Case{-0.25f, 0, 0.75f}, Case{-1.25f, 511, 0.75f},
                         Case{511.5f, 0, 0.5f}, Case{0.0f, 0, 0.0f}}) {
        const NoiseCellSplit s = NoiseCell(c.x);
        EXPECT_EQ(s.index, c.index) << c.x;
        EXPECT_FLOAT_EQ(s.fraction, c.fraction) << c.x;
    }
}

TEST(GradientNoise, VanishesAtLatticePoints)
{
    // At an integer point the offset to the nearest corner is 0 and the other corners have no
    // weight, so the result is exactly 0, also for negative points and past the table's 512
    // entries.
    for (float x : {0.0f, 1.0f, 7.0f, -3.0f, 600.0f}) {
        EXPECT_EQ(Noise1(x), 0.0f);
        EXPECT_EQ(Noise2(x, 2.0f), 0.0f);
        EXPECT_EQ(Noise3(x, -5.0f, 9.0f), 0.0f);
        EXPECT_EQ(Noise4(x, 1.0f, 2.0f, 3.0f), 0.0f);
    }
    EXPECT_NE(Noise2(0.3f, 0.6f), 0.0f);
    EXPECT_LT(std::fabs(Noise3(0.3f, 0.6f, 0.2f)), 2.0f);
}

TEST(GradientNoise, NonFiniteCoordinatesGiveZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Noise1(nan), 0.0f);
    EXPECT_EQ(Noise2(0.5f, inf), 0.0f);
    EXPECT_EQ(Noise3(-inf, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(Noise4(0.5f, 0.5f, 0.5f, nan), 0.0f);
    EXPECT_EQ(TurbulenceNoise2(inf, 0.0f, 3.0f), 0.0f);
}

TEST(OctaveSums, OctavesPastTheLargestFrequencyAddNothingAndTheSumEnds)
{
    const float inf = std::numeric_limits<float>::infinity();
    // About 130 octaves take the frequency past the largest float; 1e9 would never end one by one.
    const float many = FractalNoise4(0.3f, 0.7f, 0.2f, 200.0f, false);
    // Exact equality holds because an octave whose coordinates are no longer finite adds exactly
    // 0.
    EXPECT_EQ(FractalNoise4(0.3f, 0.7f, 0.2f, 1e9f, false), many);
    EXPECT_EQ(FractalNoise4(0.3f, 0.7f, 0.2f, inf, false), many);
    EXPECT_EQ(TurbulenceNoise2(0.3f, 0.7f, inf), TurbulenceNoise2(0.3f, 0.7f, 200.0f));
    EXPECT_EQ(FractalNoise1(0.0f, 0.5f, inf, true), 0.0f);
}

TEST(OctaveSums, WeighOctavesByGainAndFadeInAFractionalOne)
{
    const float x = 0.37f;
    // Octave i samples at 1.99^i times the coordinate and is weighted by gain^i, here 1, 0.5 and
    // 0.25.
    const float three = Noise1(x) + 0.5f * Noise1(1.99f * x) + 0.25f * Noise1(1.99f * 1.99f * x);
    EXPECT_NEAR(FractalNoise1(x, 0.5f, 3.0f, false), three, 1e-6f);
    // For 3.5 octaves the fourth has weight 0.5^3 = 0.125, scaled once more by the fraction 0.5.
    const float fourth = 0.125f * 0.5f * Noise1(1.99f * 1.99f * 1.99f * x);
    EXPECT_NEAR(FractalNoise1(x, 0.5f, 3.5f, false), three + fourth, 1e-6f);
    EXPECT_NEAR(FractalNoise1(x, 0.5f, 3.2f, false), three, 1e-6f); // below 0.3 adds nothing
    EXPECT_EQ(FractalNoise1(x, 0.5f, 0.0f, false), 0.0f);
    EXPECT_EQ(TurbulenceNoise2(0.3f, 0.7f, -1.0f), 0.0f);
    EXPECT_NEAR(TurbulenceNoise2(0.3f, 0.7f, 1.0f), std::fabs(Noise2(0.3f, 0.7f)), 1e-7f);
    // The three coordinates go to the first, second and fourth axis of Noise4; the third axis
    // stays 0.
    EXPECT_NEAR(FractalNoise4(0.3f, 0.7f, 0.2f, 1.0f, true), std::fabs(Noise4(0.3f, 0.7f, 0.0f, 0.2f)), 1e-7f);
    EXPECT_NEAR(FractalNoise3(0.3f, 0.7f, 0.1f, 0.25f, 2.0f, false),
                Noise3(0.3f, 0.7f, 0.1f) + 0.25f * Noise3(1.99f * 0.3f, 1.99f * 0.7f, 1.99f * 0.1f), 1e-6f);
}
