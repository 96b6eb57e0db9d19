/*
 * Compares DisplayPacker with the slower path it must match bit for bit: colour correction
 * followed by ToARGB. The first test feeds it a dense set of floats, thickest where the output
 * byte changes, because an error there is the easiest to miss. The second packs a short row
 * through several tone mappers and through none.
 */
#include "output/DisplayPacking.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <memory>

#include "output/GammaColourCorrection.h"
#include "output/ToneMapper.h"

namespace {

using namespace Orvex;
using ColourCorrection::GammaColourCorrection;

// Every 8191st float pattern from 0 to 2, the 64 patterns around every byte step, and the specials.
std::vector<float> Probes(const ColourCorrection::ColourCorrectionManager& correction) {
  std::vector<float> probes{-0.0f, -1.0f, NAN, -NAN, INFINITY, -INFINITY, FLT_MAX, FLT_MIN, 1e-45f, 1.0f};
  // The colour is grey, so the lowest byte stands for the three colour channels.
  const auto byte = [&correction](std::uint32_t bits) {
    return correction.CorrectForDisplay(Colour(std::bit_cast<float>(bits))).ToARGB() & 0xFF;
  };
  // Non-negative floats sort in the same order as their bit patterns, so counting up the bits
  // walks the values upwards from 0 to 2.
  for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(2.0f); bits += 8191) {
    probes.push_back(std::bit_cast<float>(bits));
    if (bits == 0 || byte(bits) == byte(bits - 8191)) continue;
    std::uint32_t low = bits - 8191, high = bits;  // the step lies in (low, high]
    // Halves the gap while low keeps the old byte and high a new one. A gap of 8191 needs at most
    // 13 rounds, and high ends as the first pattern with a new byte.
    while (high - low > 1) {
      const std::uint32_t middle = low + (high - low) / 2;
      (byte(middle) == byte(low) ? low : high) = middle;
    }
    for (std::uint32_t near = high - 32; near <= high + 32; ++near) probes.push_back(std::bit_cast<float>(near));
  }
  return probes;
}

TEST(DisplayPacker, GivesTheCorrectionsOwnWordsForEveryChannelValue) {
  const GammaColourCorrection corrections[] = {{2.2f, 2.2f, 2.2f}, {1.0f, 1.0f, 1.0f}, {1.8f, 1, 1}, {0.5f, 1, 1}};
  for (const GammaColourCorrection& correction : corrections) {
    const DisplayPacker packer(correction);
    // Counted rather than asserted per probe, as one fault could otherwise print many thousands of
    // failures.
    std::size_t mismatches = 0;
    for (const float x : Probes(correction)) {
      // One probe tests different values per channel: half of x, its negative, and an alpha that
      // runs past 1.
      const Colour c(x, x * 0.5f, -x, std::fmod(std::fabs(x), 1.5f));
      if (packer.Pack(c) != correction.CorrectForDisplay(c).ToARGB()) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << correction.GetGamma();
  }
  // 0.5 becomes 0.7297, times 255 is 186, or 0xBA; alpha is full.
  EXPECT_EQ(DisplayPacker(corrections[0]).Pack(Colour(0.5f)), 0xFFBABABAu);
}

TEST(DisplayPacker, RowsPassTheToneMapperFirst) {
  const GammaColourCorrection gamma(2.2f, 2.2f, 2.2f);
  const DisplayPacker packer(gamma);
  // The red of 2 tells the order apart, since mapping after the correction would give another
  // byte.
  const std::vector<Colour> row{{1, 1, 1, 1}, {2, 0, 0, 0.5f}, {0, 0, 0, 0}};
  const std::unique_ptr<const ToneMapper> mappers[] = {std::make_unique<IdentityToneMapper>(),
                                                        std::make_unique<SimpleToneMapper>(0.7f),
                                                        std::make_unique<BetterToneMapper>(0.0f), nullptr};
  for (const auto& mapper : mappers) {
    std::uint32_t out[3];
    packer.PackRow(row, out, mapper.get());
    for (std::size_t i = 0; i < row.size(); ++i)
      EXPECT_EQ(out[i], gamma.CorrectForDisplay(mapper ? mapper->Map(row[i]) : row[i]).ToARGB());
  }
}

}  // namespace
