/*
 * Compares the row versions of tone mapping and display packing with the same work done one colour
 * at a time. Colours supplies a shared input of awkward and random values. One test holds MapRow
 * against Map float by float, the other holds PackRow against mapping, correcting and packing in
 * separate steps. Mismatches are counted rather than asserted singly, so a broken row does not
 * flood the output.
 */
#include "output/ToneMapper.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "output/DisplayPacking.h"
#include "output/GammaColourCorrection.h"

namespace {

using namespace Orvex;

// Every combination of awkward channel values (ties, signs, zeros, NaN, infinities, extremes),
// then colours spread over many magnitudes, with near-ties among them.
std::vector<Colour> Colours() {
  // The 14 values in three channels give 14 * 14 * 14 = 2744 colours. Alpha repeats red, so it
  // meets the same special values.
  const float specials[] = {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, NAN, INFINITY, -INFINITY,
                            FLT_MAX, FLT_MIN, 1e-45f, 2.0f, 1e30f, 0.99f};
  std::vector<Colour> colours;
  for (const float r : specials)
    for (const float g : specials)
      for (const float b : specials) colours.push_back({r, g, b, r});
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-30, 12);
  // The integer division leaves exponents from -10 to 4, so channels range from 0 up to 16.
  const auto channel = [&] { return std::ldexp(unit(random), exponent(random) / 3); };
  for (int i = 0; i < 200000; ++i) {
    Colour c{channel(), channel(), channel(), unit(random)};
    if (i % 7 == 0) c.g = c.r;
    if (i % 11 == 0) c.b = std::nextafter(c.r, 0.0f);
    // The sign flips last, after red was copied. At i = 91 green keeps the positive value while
    // red turns negative, so that colour is no longer a tie.
    if (i % 13 == 0) c.r = -c.r;
    colours.push_back(c);
  }
  return colours;
}

// Comparing bits tells 0 from -0, which == would not. NaNs count as equal whatever their bits.
bool SameFloat(float x, float y) {
  return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y) || (std::isnan(x) && std::isnan(y));
}

TEST(BetterToneMapperRows, GiveMapsOwnFloatsForEveryColour) {
  const std::vector<Colour> colours = Colours();
  std::vector<Colour> mapped(colours.size());
  for (const float exposure : {0.0f, 0.5f, -3.0f, 7.0f}) {
    const BetterToneMapper mapper(exposure);
    // An odd row length leaves a partial group of four at the end.
    const std::span<const Colour> row = std::span(colours).first(colours.size() - 3);
    mapper.MapRow(row, mapped.data());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const Colour expected = mapper.Map(row[i]);
      const Colour& got = mapped[i];
      if (!SameFloat(got.r, expected.r) || !SameFloat(got.g, expected.g) || !SameFloat(got.b, expected.b) ||
          !SameFloat(got.a, expected.a)) {
        // Only the first three mismatches are described, but all are counted.
        if (++mismatches <= 3)
          ADD_FAILURE() << "colour " << row[i].r << ", " << row[i].g << ", " << row[i].b << " exposure " << exposure;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST(BetterToneMapperRows, PackedRowsMatchTheStraightforwardWords) {
  const std::vector<Colour> colours = Colours();
  const ColourCorrection::GammaColourCorrection gamma(2.2f, 2.2f, 2.2f);
  const DisplayPacker packer(gamma);
  const BetterToneMapper better(0.5f);
  const SimpleToneMapper simple(-0.25f);
  // The casts give both list elements one common type, which the braced list needs.
  for (const ToneMapper* mapper : {static_cast<const ToneMapper*>(&better), static_cast<const ToneMapper*>(&simple)}) {
    std::vector<std::uint32_t> words(colours.size());
    packer.PackRow(colours, words.data(), mapper);
    // Each comparison adds 0 or 1, so this ends as the number of differing words.
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < colours.size(); ++i)
      mismatches += words[i] != gamma.CorrectForDisplay(mapper->Map(colours[i])).ToARGB();
    EXPECT_EQ(mismatches, 0u) << mapper->GetType();
  }
}

}  // namespace
