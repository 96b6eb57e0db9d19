/*
 * Saves small images and reads them back through the project's loader, FreeImage or outside tools
 * to pin down what lands on disk. SaveImageByExtension picks the file and pixel format from the
 * name, while SaveImageToFile is given both and so can be handed pairs that do not fit. Each
 * fixture test has its own scratch folder, so counting the files in it shows whether a refused or
 * failed save left something behind. The log text is checked too, since it tells which stage
 * turned a save down.
 */
#include "output/ImageSaving.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <thread>

#include "foundation/ColourCorrection.h"
#include "foundation/ParallelFor.h"
#include "output/GammaColourCorrection.h"
#include "interface/LogCapture.h"
#include "output/ImageFixtures.h"
#include "output/ImageLoading.h"
#include "output/OutsideTool.h"
#include "output/PlotSphericalHarmonic.h"
#include "platform/ScratchFolder.h"

namespace {

using namespace testing_support;
using namespace Orvex;
namespace FileFormat = Orvex::ImageFileFormat;
namespace PixelFormat = Orvex::ImagePixelFormat;

// Red changes only along x and green only along y, so flipped or swapped axes alter the pixels.
// Dividing by the full size keeps both below 1: at width 4, red runs 0, 0.25, 0.5, 0.75.
Image Gradient(std::uint32_t width, std::uint32_t height) {
  Image image(width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      image.GetPixel(x, y) = {static_cast<float>(x) / width, static_cast<float>(y) / height, 0.25f, 0.5f};
  return image;
}

// Halves every channel for output, so a clamp before it shows.
struct HalvingOutput final : ColourCorrection::ColourCorrectionManager {
  Colour CorrectForDisplay(const Colour& c) const override { return c; }
  Colour CorrectForOutput(const Colour& c) const override { return {c.r / 2, c.g / 2, c.b / 2, c.a}; }
  Colour DecodeBytes(const Colour8&) const override { return {}; }
  Colour LineariseInput(const Colour& c) const override { return c; }
  Colour EncodeInput(const Colour& c) const override { return c; }
  float GetInputGamma() const override { return 1; }
  float GetGamma() const override { return 1; }
  bool Equals(const ColourCorrectionManager&) const override { return false; }
};

// A file that cannot be opened reads as an empty string, so two missing files would compare equal.
// Callers comparing two saves must first assert that both succeeded.
std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Counts the direct entries of the folder; the empty braces become a default-constructed iterator,
// which marks the end.
std::size_t FilesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class ImageSaving : public testing::Test {
 protected:
  // The wide form goes to the loading and saving functions, the narrow one to streams, outside
  // tools and log comparisons.
  std::wstring Path(const std::string& name) const { return (folder_ / name).wstring(); }
  std::string Narrow(const std::string& name) const { return (folder_ / name).string(); }
  platform::BitmapPtr Decoded(const std::string& name) const { return LoadImageFromFile(Path(name)); }

  ScratchFolder folder_;
};

TEST(SaveFormats, PixelFormatsFitTheirFileFormats) {
  // Both loops run one step past the accepted numbers at either end, so out-of-range values must
  // be refused as well. For example, file 4 with pixel 6 is accepted, while file 3 with pixel 6
  // and file 14 with pixel 0 are not.
  for (int file = -1; file <= 16; ++file)
    for (int pixel = -1; pixel <= 8; ++pixel) {
      const bool eightBit = pixel >= 0 && pixel <= 3 && file >= 0 && file <= 13;
      const bool sixteenBit = (pixel == 4 || pixel == 5) && (file == 3 || file == 4);
      const bool floats = (pixel == 6 || pixel == 7) && (file == 4 || file == 14 || file == 15);
      EXPECT_EQ(IsValidSaveFormat(file, pixel), eightBit || sixteenBit || floats) << file << " " << pixel;
    }
}

TEST_F(ImageSaving, ExtensionsPickFormatAndDepth) {
  const Image image = Gradient(4, 3);
  // Upper and lower case extensions must act alike. The alpha flag matters only where the format
  // follows it: PNG, TIFF and EXR change type, while HDR stays three floats even when alpha is
  // asked for. Depths are those of the bitmap the loader returns, so the 32 bits of a JPEG, which
  // stores no alpha, come from loading.
  const struct {
    const char* name;
    bool alpha;
    FREE_IMAGE_TYPE type;
    unsigned bpp;
  } cases[] = {
      {"a.PNG", true, FIT_RGBA16, 64},  {"b.png", false, FIT_RGB16, 48}, {"c.tif", true, FIT_RGBA16, 64},
      {"d.TIFF", false, FIT_RGB16, 48}, {"e.exr", false, FIT_RGBF, 96},  {"f.exr", true, FIT_RGBAF, 128},
      {"g.hdr", true, FIT_RGBF, 96},    {"h.bmp", true, FIT_BITMAP, 32}, {"i.tga", false, FIT_BITMAP, 32},
      {"j.jpeg", true, FIT_BITMAP, 32},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SaveImageByExtension(Path(c.name), image, c.alpha, nullptr)) << c.name;
    const platform::BitmapPtr back = Decoded(c.name);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(FreeImage_GetImageType(back.get()), c.type) << c.name;
    EXPECT_EQ(FreeImage_GetBPP(back.get()), c.bpp) << c.name;
  }
  // Only the renamed files remain.
  EXPECT_EQ(FilesIn(folder_.path()), std::size(cases));
}

TEST_F(ImageSaving, RowsStayUprightAndEightBitValuesAreClampedBeforeTheCorrection) {
  Image image(1, 2);
  image.GetPixel(0, 0) = {1.2f, 0.0f, 0.5f, 1.0f};
  image.GetPixel(0, 1) = {0.0f, 1.0f, -3.0f, 1.0f};
  const HalvingOutput halving;
  // Clamping comes first: 1.2 becomes 1, the correction halves it to 0.5, and byte 128 is stored.
  // Correcting first would give 0.6 and a byte near 153. The two rows differ, so an image stored
  // upside down would fail too.
  ASSERT_TRUE(SaveImageByExtension(Path("a.bmp"), image, false, &halving));
  const Image back(Path("a.bmp"), nullptr);
  ASSERT_EQ(back.GetHeight(), 2u);
  EXPECT_EQ(back.GetPixel(0, 0), Colour(128 * kByteToUnit, 0.0f, 64 * kByteToUnit, 1.0f));
  EXPECT_EQ(back.GetPixel(0, 1), Colour(0.0f, 128 * kByteToUnit, 0.0f, 1.0f));

  ASSERT_TRUE(SaveImageByExtension(Path("a.exr"), image, true, &halving));
  const Image floats(Path("a.exr"), nullptr);
  // OpenEXR keeps half floats by default.
  EXPECT_NEAR(floats.GetPixel(0, 0).r, 1.2f, 1e-3f);
  // Float formats skip both the clamp and the correction, so -3 comes back as it went in. It is
  // exact as a half float, unlike 1.2, which needs the tolerance above.
  EXPECT_EQ(floats.GetPixel(0, 1).b, -3.0f);
}

TEST_F(ImageSaving, SixteenBitValuesAreTruncatedWords) {
  Image image(1, 1);
  image.GetPixel(0, 0) = {1.0f, 0.5f, 2.0f, 0.25f};
  ASSERT_TRUE(SaveImageByExtension(Path("w.png"), image, true, nullptr));
  const platform::BitmapPtr back = Decoded("w.png");
  ASSERT_TRUE(back);
  const FIRGBA16 p = reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(back.get(), 0))[0];
  // Channels are clamped, scaled by 65535 and truncated: 0.5 gives 32767.5 and is stored as 32767,
  // 0.25 gives 16383.75 and is stored as 16383. Rounding would make both one higher. The input 2.0
  // is held at 65535.
  EXPECT_EQ(p.red, 65535);
  EXPECT_EQ(p.green, 32767);
  EXPECT_EQ(p.blue, 65535);
  EXPECT_EQ(p.alpha, 16383);
}

// Rows are converted on the worker team when it is free, on the saving thread while a loop
// holds it; both give the same file, row for row.
TEST_F(ImageSaving, ASaveWhileALoopHoldsTheTeamWritesTheSameFile) {
  const Image image = Gradient(97, 61);
  const ColourCorrection::GammaColourCorrection gamma(2.2f, 2.2f, 2.2f);
  for (const char* extension : {".png", ".bmp"}) {
    const std::string parallel = std::string("parallel") + extension, alone = std::string("alone") + extension;
    ASSERT_TRUE(SaveImageByExtension(Path(parallel), image, true, &gamma));
    // The loop body signals the first latch once it is running and then blocks on the second, so
    // the team is certainly busy during the save below. A save that waited for the team would hang
    // here, because the release comes only after it returns.
    std::latch holding(1), release(1);
    std::thread holder([&] {
      ParallelFor(0, 1, [&](std::uint64_t) {
        holding.count_down();
        release.wait();
      });
    });
    holding.wait();
    const bool saved = SaveImageByExtension(Path(alone), image, true, &gamma);
    // The loop must be released before the join, or the join would never return. The result is
    // asserted only after the join, since an early return with a joinable thread would end the
    // program.
    release.count_down();
    holder.join();
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadBytes(Narrow(parallel)), ReadBytes(Narrow(alone))) << extension;
  }
}

TEST_F(ImageSaving, RefusalsAreLoggedAndCreateNoFile) {
  LogCapture log;
  EXPECT_FALSE(SaveImageByExtension(Path("a.webp"), Gradient(2, 2), false, nullptr));
  EXPECT_FALSE(SaveImageByExtension(Path("b.png"), Image(), false, nullptr));
  // The format is named directly here, because choosing by extension would not pair JPEG with
  // 16-bit pixels.
  EXPECT_FALSE(SaveImageToFile(FileFormat::JPEG, PixelFormat::RGB16, Path("c.jpg"), Gradient(2, 2), nullptr));
  EXPECT_EQ(FilesIn(folder_.path()), 0u);
  const std::string text = log.Text();
  EXPECT_NE(text.find(" SaveImageToFile: Unrecognized image file format\n"), std::string::npos);
  EXPECT_NE(text.find(" SaveImageToFile: Invalid image\n"), std::string::npos);
  EXPECT_NE(text.find(" SaveImageToFile: Invalid image type\n"), std::string::npos);
}

TEST_F(ImageSaving, AFailedSaveKeepsThePreviousFileAndLeavesNoTemporary) {
  const std::string previous = "the previous render";
  WriteBytes(folder_ / "keep.jpg", {previous.begin(), previous.end()});
  LogCapture log;
  // JPEG cannot hold 5-6-5 pixels: the encoder fails.
  EXPECT_FALSE(SaveImageToFile(FileFormat::JPEG, PixelFormat::RGB565, Path("keep.jpg"), Gradient(8, 8), nullptr));
  EXPECT_EQ(ReadBytes(folder_ / "keep.jpg"), previous);
  // The single entry is the old file, so the failed attempt removed whatever it had written next
  // to it.
  EXPECT_EQ(FilesIn(folder_.path()), 1u);
  // This message shows that the pair passed the format check, which would have logged "Invalid
  // image type", and that the failure came later.
  EXPECT_NE(log.Text().find(" SaveImageToFile: Image save failed\n"), std::string::npos);
}

TEST_F(ImageSaving, AnUnwritableFolderIsReportedWithTheTargetsName) {
  LogCapture log;
  const std::wstring target = Path("missing/x.png");
  EXPECT_FALSE(SaveImageByExtension(target, Gradient(2, 2), false, nullptr));
  // The parent folder does not exist and is not created. The message must carry the name the
  // caller asked for, not that of a temporary.
  EXPECT_NE(log.Text().find("Could not open \"" + Narrow("missing/x.png") + "\" for writing.\n"), std::string::npos);
}

TEST_F(ImageSaving, MetadataTravelsThroughTheFile) {
  Image image = Gradient(3, 2);
  image.GetMetadata().SetFloat("Gamma", 2.2f);
  image.GetMetadata().SetInt("History", 7);
  image.GetMetadata().SetValues("Region", {1.5f, 2.5f});
  image.GetMetadata().SetValues("Empty", {});
  ASSERT_TRUE(SaveImageByExtension(Path("m.png"), image, true, nullptr));

  const Image back(Path("m.png"), nullptr);
  // Values come back as text whatever type they were set with, so the integer 7 returns as the
  // string "7". An entry without values is not stored and therefore has no counterpart here.
  const ImageMetadata::Entries expected{{"Gamma", {std::string("2.2")}},
                                        {"History", {std::string("7")}},
                                        {"Region", {std::string("1.5"), std::string("2.5")}}};
  EXPECT_EQ(back.GetMetadata().GetEntries(), expected);

  ASSERT_TRUE(SaveImageByExtension(Path("m.exr"), image, false, nullptr));
  // The same image still holds its metadata, but an EXR file does not carry it.
  EXPECT_TRUE(Image(Path("m.exr"), nullptr).GetMetadata().GetEntries().empty());
}

TEST_F(ImageSaving, ExiftoolReadsThePacket) {
  SKIP_WITHOUT_TOOL("exiftool");
  Image image = Gradient(3, 2);
  image.GetMetadata().SetFloat("Gamma", 2.2f);
  image.GetMetadata().SetInt("History", 7);
  image.GetMetadata().SetValues("Region", {1.5f, 2.5f});
  for (const char* name : {"x.png", "x.jpg", "x.tif"}) {
    ASSERT_TRUE(SaveImageByExtension(Path(name), image, false, nullptr));
    // The -s option prints bare tag names padded to a fixed column, which the strings below match
    // space for space. List items are joined with a comma.
    const std::optional<std::string> tags = RunTool({"exiftool", "-s", "-XMP-kivoran:all", Narrow(name)});
    ASSERT_TRUE(tags) << name;
    EXPECT_NE(tags->find("Gamma                           : 2.2\n"), std::string::npos) << *tags;
    EXPECT_NE(tags->find("History                         : 7\n"), std::string::npos) << *tags;
    EXPECT_NE(tags->find("Region                          : 1.5, 2.5\n"), std::string::npos) << *tags;
  }
}

TEST_F(ImageSaving, ImageMagickSeesTheDepthsAndPalette) {
  SKIP_WITHOUT_TOOL("identify");
  const Image image = Gradient(5, 4);
  ASSERT_TRUE(SaveImageByExtension(Path("a.PNG"), image, true, nullptr));
  ASSERT_TRUE(SaveImageByExtension(Path("p.gif"), image, true, nullptr));
  // Choosing by extension would give 16-bit integers for TIFF, so the float format is requested
  // explicitly.
  ASSERT_TRUE(SaveImageToFile(FileFormat::TIFF, PixelFormat::RGBF, Path("f.tif"), image, nullptr));
  // Prints format, depth, channels and storage class. A failed run gives an empty string, so the
  // comparison fails instead of reading an empty optional. Callers compare only a prefix, leaving
  // trailing output free to differ.
  const auto identify = [&](const std::string& name) {
    return RunTool({"identify", "-format", "%m %z %[channels] %r", Narrow(name)}).value_or("");
  };
  EXPECT_EQ(identify("a.PNG").substr(0, 12), "PNG 16 srgba");
  EXPECT_EQ(identify("p.gif").substr(0, 22), "GIF 8 srgb PseudoClass");
  EXPECT_EQ(identify("f.tif").substr(0, 12), "TIFF 32 srgb");
  EXPECT_EQ(RunTool({"identify", "-format", "%[quantum:format]", Narrow("f.tif")}).value_or(""), "floating-point");
}

TEST_F(ImageSaving, APlottedConstantHarmonicIsUniformGreen) {
  ASSERT_TRUE(PlotSphericalHarmonic(0, 0, Narrow("sh.png"), 8, 4, 3));
  const platform::BitmapPtr back = Decoded("sh.png");
  ASSERT_TRUE(back);
  ASSERT_EQ(FreeImage_GetImageType(back.get()), FIT_RGB16);
  ASSERT_EQ(FreeImage_GetWidth(back.get()), 8u);
  ASSERT_EQ(FreeImage_GetHeight(back.get()), 4u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const FIRGB16 p = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(back.get(), y))[x];
      EXPECT_EQ(p.red, 0);
      // The harmonic of degree 0 is 1 / (2 * sqrt(pi)) = 0.2820948 in every direction. Times 65535
      // that is 18487.08, truncated to 18487.
      EXPECT_EQ(p.green, 18487);
      EXPECT_EQ(p.blue, 0);
    }
}

}  // namespace
