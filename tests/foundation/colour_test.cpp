/*
 * Covers the float Colour, its packing to and from 32-bit ARGB words, the byte-based Colour8 and
 * the default colour correction. Packing and unpacking use different scales, 256 and 255, and the
 * tests fix both the edges of that scheme and the lossless round trip. Colour correction is tested
 * as an identity on floats and as a plain byte decoder for Colour8.
 */
#include "foundation/Colour.h"
#include "foundation/ColourCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using namespace Orvex;

TEST(Colour, DefaultsToOpaqueBlackAndGreyHasFullAlpha)
{
    EXPECT_EQ(Colour(), Colour(0, 0, 0, 1));
    EXPECT_EQ(Colour(0.25f), Colour(0.25f, 0.25f, 0.25f, 1));
}

TEST(Colour, FromARGBTakesEachByteOver255)
{
    EXPECT_EQ(ColourFromARGB(0xFF000000), Colour(0, 0, 0, 1));
    EXPECT_EQ(ColourFromARGB(0x00FF0000), Colour(1, 0, 0, 0));
    const Colour c = ColourFromARGB(0x80402010);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.r, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 16.0f / 255.0f);
}

TEST(Colour, ToARGBScalesBy256TruncatesAndClamps)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    struct Case {
        Colour c;
        std::uint32_t expected;
    };
    // NaN and negative values, -inf included, come out as 0, and large values as 255. Converting
    // such floats to an integer directly would be undefined, so the clamp has to come before the
    // conversion.
    const Case cases[] = {
        {{1, 1, 1, 1}, 0xFFFFFFFF},
        {{0.5f, 0, 0, 1}, 0xFF800000},
        {{-0.1f, 2.0f, 0.999f, 0}, 0x0000FFFF},
        // 255/256 is the first value that saturates; just below it truncates to 254.
        {{255.0f / 256.0f, std::nextafter(255.0f / 256.0f, 0.0f), 0, 0}, 0x00FFFE00},
        // Truncation, not rounding: 0.0039 * 256 = 0.998.
        {{0.0039f, 0, 0, 0}, 0x00000000},
        {{1e20f, 0, 0, 0}, 0x00FF0000},
        {{nan, inf, -inf, 1}, 0xFF000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.c.ToARGB(), c.expected) << std::hex << c.expected;
}

// A byte v unpacks to v / 255 and packs as v + v / 255, which truncates back to v for v below 255;
// 255 becomes 256 and is clamped. For example, 128 gives 128.5 and then 128.
TEST(Colour, RoundTripsThroughARGBForEveryByte)
{
    for (std::uint32_t v = 0; v < 256; ++v) {
        // Each channel gets a different permutation of 0 to 255, so every channel sees every byte
        // and a swap of channels would show.
        const std::uint32_t word = v << 24 | (255 - v) << 16 | v << 8 | (v ^ 0x5A);
        EXPECT_EQ(ColourFromARGB(word).ToARGB(), word) << v;
    }
}

TEST(Colour, ArithmeticKeepsTheLeftAlpha)
{
    // Alpha is neither added, scaled, negated nor exponentiated; it is taken from the left
    // operand, or from the only colour there is.
    EXPECT_EQ(Colour(1, 2, 3, 0.5f) + Colour(1, 1, 1, 0.25f), Colour(2, 3, 4, 0.5f));
    EXPECT_EQ(Colour(1, 2, 3, 0.5f) * 2.0f, Colour(2, 4, 6, 0.5f));
    EXPECT_EQ(2.0f * Colour(1, 2, 3, 0.5f), Colour(2, 4, 6, 0.5f));
    EXPECT_EQ(-Colour(1, -2, 3, 0.5f), Colour(-1, 2, -3, 0.5f));
    const Colour e = Exp(Colour(0, 1, -1, 0.5f));
    EXPECT_EQ(e.r, 1.0f);
    EXPECT_FLOAT_EQ(e.g, std::exp(1.0f));
    EXPECT_FLOAT_EQ(e.b, std::exp(-1.0f));
    EXPECT_EQ(e.a, 0.5f);
}

TEST(Colour, MinMaxAndClampWorkOnAllFourChannels)
{
    // Unlike the arithmetic above, these functions treat alpha as a fourth channel: the larger
    // alpha, 0.7, comes from the second colour although green comes from the first.
    EXPECT_EQ(MaxColour({1, 5, 0, 0.2f}, {2, 3, -1, 0.7f}), Colour(2, 5, 0, 0.7f));
    EXPECT_EQ(MinColour({1, 5, 0, 0.2f}, {2, 3, -1, 0.7f}), Colour(1, 3, -1, 0.2f));
    const Colour low(0, 0, 0, 0), high(1, 1, 1, 1);
    EXPECT_EQ(ClampColour({2, -1, 0.5f, 1}, low, high), Colour(1, 0, 0.5f, 1));
    // NaN fails both comparisons and comes out as low.
    EXPECT_EQ(ClampColour({std::nanf(""), 0.5f, 0.5f, 0.5f}, Colour(-1, 0, 0, 0), high), Colour(-1, 0.5f, 0.5f, 0.5f));
}

TEST(Colour, PackARGBClampedCapsEachValueAt255)
{
    // The arguments run alpha, red, green, blue. Without the cap, 256 would spill a bit into the
    // neighbouring channel.
    EXPECT_EQ(PackARGBClamped(255, 256, 1000, 7), 0xFFFFFF07u);
    EXPECT_EQ(PackARGBClamped(0, 1, 2, 3), 0x00010203u);
}

TEST(Colour8, IsStoredAlphaBlueGreenRed)
{
    Colour8 c;
    c.r = 0x11;
    c.g = 0x22;
    c.b = 0x33;
    c.a = 0x44;
    std::uint32_t word;
    // Copying the bytes reads the layout without breaking the aliasing rules. Memory holds 44 33
    // 22 11, so the expected word assumes a little-endian machine.
    std::memcpy(&word, &c, sizeof word);
    EXPECT_EQ(word, 0x11223344u); // 0xRRGGBBAA read little-endian
}

TEST(DefaultColourCorrection, IsTheIdentity)
{
    const ColourCorrection::DefaultColourCorrection correction;
    // Values above 1 and below 0 are included on purpose: the identity must not clamp them.
    const Colour c(2.5f, -1, 0.25f, 0.5f);
    EXPECT_EQ(correction.CorrectForDisplay(c), c);
    EXPECT_EQ(correction.CorrectForOutput(c), c);
    EXPECT_EQ(correction.LineariseInput(c), c);
    EXPECT_EQ(correction.EncodeInput(c), c);
    EXPECT_EQ(correction.GetInputGamma(), 1.0f);
    EXPECT_EQ(correction.GetGamma(), 1.0f);
}

TEST(DefaultColourCorrection, DecodesBytesInMemoryOrder)
{
    const ColourCorrection::DefaultColourCorrection correction;
    const unsigned char bytes[4] = {255, 0, 0, 255}; // alpha, blue, green, red
    Colour8 c;
    std::memcpy(&c, bytes, sizeof c);
    EXPECT_EQ(correction.DecodeBytes(c), Colour(1, 0, 0, 1));
    Colour8 mixed;
    mixed.a = 51;
    mixed.b = 102;
    mixed.g = 153;
    mixed.r = 204;
    // Four different bytes reveal any mix-up of channels, and multiplying by the same constant
    // allows an exact comparison.
    EXPECT_EQ(correction.DecodeBytes(mixed), Colour(204 * kByteToUnit, 153 * kByteToUnit, 102 * kByteToUnit, 51 * kByteToUnit));
}

TEST(DefaultColourCorrection, EqualsOnlyAnotherDefaultCorrection)
{
    // A second manager that also passes floats through unchanged and reports gamma 1. The default
    // correction must still reject it, so matching gammas are not enough for equality.
    struct OtherCorrection : ColourCorrection::ColourCorrectionManager {
        Colour CorrectForDisplay(const Colour& c) const override { return c; }
        Colour CorrectForOutput(const Colour& c) const override { return c; }
        Colour DecodeBytes(const Colour8&) const override { return {}; }
        Colour LineariseInput(const Colour& c) const override { return c; }
        Colour EncodeInput(const Colour& c) const override { return c; }
        float GetInputGamma() const override { return 1.0f; }
        float GetGamma() const override { return 1.0f; }
        bool Equals(const ColourCorrectionManager&) const override { return false; }
    };
    // Two separate objects are used, so Equals cannot pass by comparing addresses.
    const ColourCorrection::DefaultColourCorrection a, b;
    const OtherCorrection other;
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(other));
}

} // namespace
