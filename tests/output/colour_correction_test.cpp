/*
 * Checks the three ways a colour value is remapped here: by gamma powers, by tables read from a
 * LUT text file, and by plain in-memory tables. The LUT tests share a fixture that writes text to
 * a scratch folder and hands the path to the loader, so the real parser runs from disk. Its tests
 * then look either at the returned tables or at the LutLoadError text. Expected colours are mostly
 * compared exactly, so the inputs are picked to give results that floats reproduce.
 */
#include "output/ColourConversionTable.h"
#include "output/GammaColourCorrection.h"
#include "output/LUTColourCorrection.h"
#include "output/LutLoadError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "platform/NotFiles.h"
#include "platform/ScratchFolder.h"

namespace {

using namespace Orvex::ColourCorrection;
using Orvex::Colour;
using testing_support::ScratchFolder;

// A display value is raised to 1/2.2, so 0.5 gives 0.7297. Packed bytes go the other way: 128 /
// 255 = 0.502, and 0.502 to the power 2.2 is 0.2195.
TEST(GammaColourCorrection, StartUpGammaMapsDisplayAndPackedInput) {
  const GammaColourCorrection gamma(2.2f, 2.2f, 2.2f);
  EXPECT_NEAR(gamma.CorrectForDisplay(Colour(0.5f)).r, 0.7297f, 1e-4f);
  EXPECT_EQ(gamma.CorrectForDisplay(Colour(0.5f)).r, std::pow(0.5f, 1.0f / 2.2f));
  const Colour packed = gamma.DecodeBytes({.a = 255, .b = 128, .g = 0, .r = 255});
  EXPECT_NEAR(packed.b, 0.2195f, 1e-4f);
  EXPECT_EQ(packed.r, 1.0f);
  EXPECT_EQ(packed.a, 1.0f);
}

// The three gammas differ so that a mix-up shows: display uses 2.2, input 2.0 and output 1.0.
// Negatives and NaN become 0, while 4.0 is not cut at 1; alpha skips the power and is held to 0 to
// 1.
TEST(GammaColourCorrection, PowersClampNegativesNanAndAlpha) {
  const GammaColourCorrection gamma(2.2f, 2.0f, 1.0f);
  const Colour display = gamma.CorrectForDisplay({-1.0f, NAN, 4.0f, 1.5f});
  EXPECT_EQ(display, Colour(0.0f, 0.0f, std::pow(4.0f, 1.0f / 2.2f), 1.0f));
  EXPECT_EQ(gamma.CorrectForOutput({0.25f, 0.5f, 2.0f, -1.0f}), Colour(0.25f, 0.5f, 2.0f, 0.0f));
  EXPECT_EQ(gamma.LineariseInput(Colour(0.5f)).g, 0.25f);
  // The inverse of the step above: 0.25 to the power 1/2 is 0.5, as 0.5 squared is 0.25.
  EXPECT_EQ(gamma.EncodeInput(Colour(0.25f)).g, 0.5f);
  EXPECT_EQ(gamma.GetGamma(), 2.2f);
  EXPECT_EQ(gamma.GetInputGamma(), 2.0f);
}

TEST(GammaColourCorrection, EqualWhenAllThreeGammasMatch) {
  const GammaColourCorrection outputOne(2.2f, 2.2f, 1.0f);
  EXPECT_FALSE(outputOne.Equals(GammaColourCorrection(2.2f, 2.2f, 2.2f)));
  EXPECT_TRUE(outputOne.Equals(GammaColourCorrection(2.2f, 2.2f, 1.0f)));
  // Asked from both sides, since each class has its own idea of equality and the answer must not
  // depend on the order.
  EXPECT_FALSE(outputOne.Equals(DefaultColourCorrection()));
  EXPECT_FALSE(DefaultColourCorrection().Equals(outputOne));
}

class LutFiles : public testing::Test {
 protected:
  std::filesystem::path Write(const std::string& text) {
    const std::filesystem::path file = folder_ / ("lut" + std::to_string(count_++) + ".txt");
    // Binary mode keeps the line ends as given, which the CR LF test relies on. The temporary
    // stream closes at the end of this statement, so the text is on disk before the path is
    // returned.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // The error text, none when the file loads.
  std::optional<std::string> LoadError(const std::string& text) {
    // Only LutLoadError is turned into text; another exception type would escape and fail the
    // test.
    try {
      LoadLutFile(Write(text));
      return std::nullopt;
    } catch (const LutLoadError& error) {
      return std::string(error.what());
    }
  }

  ScratchFolder folder_;
  // Numbers the files, so a test that writes several never overwrites an earlier one.
  int count_ = 0;
};

// The last number is the output bit depth the loader scales by: 8 bits make 255 the full value.
const std::string kComment8 = "#   LUT to convert 10-bit input to 8\n";

std::string Block(int size, const std::string& line) {
  std::string text;
  for (int i = 0; i < size; ++i) text += line;
  return text;
}

// After the header, 3 channels of 2 entries follow one channel at a time: red 1023, 0, then green
// 0, 512, then blue 1023, 1023. Ten output bits make the divisor 1023. Leading tabs and spaces are
// accepted.
TEST_F(LutFiles, ValuesAreScaledByTheOutputDepthWithLfOrCrLf) {
  const std::string body = "#   LUT to convert 10-bit input to 10\r\nLUT: 3 2\r\n\t1023\r\n0\r\n\t0\r\n 512\r\n1023\r\n1023\r\n";
  const LutTables tables = LoadLutFile(Write(body));
  EXPECT_EQ(tables.maxOutput, 1023);
  EXPECT_EQ(tables.maxInput, 1023);
  EXPECT_EQ(tables.red, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(tables.green, (std::vector<float>{0.0f, 512.0f / 1023.0f}));
  EXPECT_EQ(tables.blue, (std::vector<float>{1.0f, 1.0f}));
}

// The error names the first channel that could not be filled. With size 2 and three values, red
// takes two and green runs out on its second. A file with no table header is not an error, so it
// expects none.
TEST_F(LutFiles, EveryBrokenFileGivesItsError) {
  const std::string red = "LUT Error: Failed to read red channel data. Unexpected values.";
  const std::string green = "LUT Error: Failed to read green channel data. Unexpected values.";
  const std::string depth = "LUT Error: Missing or invalid output bit depth.";
  const struct {
    const char* what;
    std::string text;
    std::optional<std::string> error;
  } cases[] = {
      {"text in the red block", kComment8 + "LUT: 3 2\n1\nabc\n" + Block(4, "1\n"), red},
      {"text in the green block", kComment8 + "LUT: 3 1\n1\nx\n1\n", green},
      {"one channel", kComment8 + "LUT: 1 256\n", "LUT Error: File containes unsupported number of channels."},
      {"size 0", kComment8 + "LUT: 3 0\n", "LUT Error: Invalid table size"},
      {"negative size", kComment8 + "LUT: 3 -4\n", "LUT Error: Invalid table size"},
      {"0 output bits", "#   LUT to convert 10-bit input to 0\nLUT: 3 1\n1\n1\n1\n", depth},
      {"32 output bits", "#   LUT to convert 10-bit input to 32\nLUT: 3 1\n1\n1\n1\n", depth},
      {"no bit-depth comment", "LUT: 3 1\n1\n1\n1\n", depth},
      {"a size far beyond the file", kComment8 + "LUT: 3 2000000000\n1\n2\n", red},
      {"a block cut by the end of the file", kComment8 + "LUT: 3 2\n1\n1\n1\n", green},
      {"a table line that is too long", kComment8 + "LUT: 3 1\n              1\n1\n1\n", red},
      {"no table header", kComment8 + "some other line\n", std::nullopt},
      {"an overlong comment line", std::string(5000, '#') + "\n" + kComment8 + "LUT: 3 1\n1\n1\n1\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadError(c.text), c.error) << c.what;
  // No values follow the header, yet the depth error comes back rather than the red one: the depth
  // is checked before the table is read.
  EXPECT_EQ(LoadError("LUT: 3 1\n"), depth);
}

TEST_F(LutFiles, AMissingFileCannotBeOpened) {
  try {
    LUTColourCorrection lut((folder_ / "none.lut").wstring());
    // Without this the test would pass when nothing is thrown.
    FAIL();
  } catch (const LutLoadError& error) {
    EXPECT_STREQ(error.what(), "Failed to open LUT file.");
  }
}

TEST_F(LutFiles, WhatIsNotALutFileIsRefusedWithItsReasonAndNeverWaitedOn) {
  // Matched by index with the cases below, so both must keep the same order. The null marks the
  // empty file, which loads without error.
  const char* const reasons[] = {"a folder, not a file", "a device, not a file", "a FIFO, not a file", nullptr,
                                 "larger than 16 MB, the most read from such a file"};
  const auto cases = testing_support::NotAFileCases(folder_, kMaxLutFileBytes + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    try {
      const LutTables tables = LoadLutFile(cases[i].path);
      EXPECT_EQ(reasons[i], nullptr) << "loaded";
      EXPECT_TRUE(tables.red.empty()) << "an empty file has no table";
    } catch (const LutLoadError& error) {
      // Stops here when a case that should load has thrown, before the null reason is compared as
      // text.
      ASSERT_NE(reasons[i], nullptr) << error.what();
      EXPECT_STREQ(error.what(), "Failed to open LUT file.");
      EXPECT_EQ(error.Detail(), reasons[i]);
    }
  }
}

// The second header has 1 output bit, so its values are divided by 1 and red is 1. Had the first
// table stayed, red and green would both be 1 / 255.
TEST_F(LutFiles, ALaterHeaderReplacesTheTables) {
  const LutTables tables =
      LoadLutFile(Write(kComment8 + "LUT: 3 1\n1\n1\n1\n#   LUT to convert 8-bit x to 1\nLUT: 3 1\n1\n0\n1\n"));
  EXPECT_EQ(tables.red, std::vector<float>{1.0f});
  EXPECT_EQ(tables.green, std::vector<float>{0.0f});
}

TEST_F(LutFiles, TheCorrectionClampsAndLooksUpAndIsOnlyEqualToItself) {
  // Red rises from 0 to 1, green falls from 1 to 0 and blue goes from 0 to 0.2 (51 / 255). So 0.5
  // in red stays 0.5, 2.0 in green is held to 1 and reads 0, and NaN in blue reads the first
  // entry.
  const std::filesystem::path file = Write("#   LUT to convert 8-bit x to 8\nLUT: 3 2\n0\n255\n255\n0\n0\n51\n");
  const LUTColourCorrection lut(file.wstring());
  EXPECT_EQ(lut.CorrectForDisplay({0.5f, 2.0f, NAN, 0.3f}), Colour(0.5f, 0.0f, 0.0f, 0.3f));
  EXPECT_EQ(lut.CorrectForOutput({3.0f, 2.0f, 1.0f, 0.5f}), Colour(3.0f, 2.0f, 1.0f, 0.5f));
  EXPECT_TRUE(lut.Equals(lut));
  // Same file, separate object: the tables' contents do not count.
  EXPECT_FALSE(lut.Equals(LUTColourCorrection(file.wstring())));

  const LUTColourCorrection empty(Write("nothing here\n").wstring());
  EXPECT_EQ(empty.CorrectForDisplay({0.5f, 0.5f, 0.5f, 0.7f}), Colour(0.0f, 0.0f, 0.0f, 0.7f));
}

TEST(ColourConversionTable, LooksUpWithoutClampingAndComparesTables) {
  const ColourConversionTableMono ramp({0.0f, 1.0f});
  EXPECT_EQ(ramp.Convert({0.25f, 0.0f, 1.0f, 0.4f}), Colour(0.25f, 0.0f, 1.0f, 0.4f));
  const ColourConversionTableMono three({0.0f, 0.5f, 1.0f});
  // With three entries 0.25 falls at position 0.5, halfway between 0 and 0.5. Inputs outside 0 to
  // 1 give the nearest end entry.
  EXPECT_EQ(three.Convert({1.2f, -0.5f, 0.25f, 1.0f}), Colour(1.0f, 0.0f, 0.25f, 1.0f));
  // An empty table gives 0 for its channel, here blue.
  const ColourConversionTableRGB rgb({0.0f, 1.0f}, {1.0f, 0.0f}, {});
  EXPECT_EQ(rgb.Convert({0.25f, 0.25f, 0.25f, 1.0f}), Colour(0.25f, 0.75f, 0.0f, 1.0f));

  EXPECT_TRUE(ramp.Equals(ColourConversionTableMono({0.0f, 1.0f})));
  EXPECT_FALSE(ramp.Equals(ColourConversionTableMono({0.0f, 1.0f, 1.0f})));
  EXPECT_FALSE(ramp.Equals(ColourConversionTableRGB({0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f})));
  EXPECT_TRUE(rgb.Equals(ColourConversionTableRGB({0.0f, 1.0f}, {1.0f, 0.0f}, {})));
  EXPECT_FALSE(rgb.Equals(ColourConversionTableRGB({0.0f, 1.0f}, {1.0f, 0.0f}, {0.5f})));
}

}  // namespace
