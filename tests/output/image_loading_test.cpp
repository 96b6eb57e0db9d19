/*
 * Follows an image from encoded bytes or a file on disk, through a FreeImage bitmap, to the float
 * pixels of an Image. Decoding, file reading with its retries, pixel conversion and metadata are
 * tested separately, mostly on small bitmaps encoded in memory. Failures are judged by the
 * returned value together with the captured log text, so a LogCapture must exist before the call
 * under test.
 */
#include "output/Image.h"
#include "output/ImageLoading.h"

#include <gtest/gtest.h>

#include <chrono>

#include "foundation/ColourCorrection.h"
#include "interface/LogCapture.h"
#include "output/ImageFixtures.h"
#include "platform/NotFiles.h"
#include "platform/ScratchFolder.h"

namespace {

using namespace testing_support;
using Orvex::Colour;

// Packs red, green, blue and alpha from the top byte down, with blue 16 and alpha 128 fixed. Red
// wraps once x passes 6: at x = 69, 2760 keeps only its low byte, 0xC8.
std::uint32_t Gradient(unsigned x, unsigned y) {
  return static_cast<std::uint32_t>(x * 40) << 24 | static_cast<std::uint32_t>(y * 40) << 16 | 0x1000u | 0x80u;
}

TEST(DecodeImageMemory, StandardBitmapsBecome32BitAndOtherTypesStayAsDecoded) {
  const platform::BitmapPtr rgb(FreeImage_Allocate(3, 2, 24));
  platform::BitmapPtr decoded = Orvex::DecodeImageMemory(Encode(rgb.get(), FIF_PNG));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(FreeImage_GetImageType(decoded.get()), FIT_BITMAP);
  EXPECT_EQ(FreeImage_GetBPP(decoded.get()), 32u);

  // Sixteen bits per channel would lose precision in a 32-bit bitmap, so the type has to survive.
  const platform::BitmapPtr deep(FreeImage_AllocateT(FIT_RGB16, 3, 2));
  decoded = Orvex::DecodeImageMemory(Encode(deep.get(), FIF_PNG));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(FreeImage_GetImageType(decoded.get()), FIT_RGB16);
}

TEST(DecodeImageMemory, UnknownBytesAndEmptyBuffersGiveNoBitmap) {
  LogCapture log;
  // An empty buffer is turned down silently, whereas unknown bytes leave a message.
  EXPECT_FALSE(Orvex::DecodeImageMemory({}));
  EXPECT_EQ(log.Text(), "");
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(Orvex::DecodeImageMemory(text));
  EXPECT_NE(log.Text().find("Unknown image format or file not found.\n"), std::string::npos);
}

TEST(DecodeImageMemory, SidesBeyondTheLimitAreScaledDown) {
  // One pixel over the 16000 limit. The height shrinks in proportion to 1.9999 and still comes out
  // as 2.
  const platform::BitmapPtr wide(FreeImage_Allocate(16001, 2, 24));
  const platform::BitmapPtr decoded = Orvex::DecodeImageMemory(Encode(wide.get(), FIF_PNG));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(FreeImage_GetWidth(decoded.get()), 16000u);
  EXPECT_EQ(FreeImage_GetHeight(decoded.get()), 2u);
}

TEST(LoadImageFromFile, AnEmptyFileIsRetriedThirtyTimesWithoutSleepingThenReported) {
  const ScratchFolder folder;
  const std::filesystem::path empty = folder / "empty.png";
  WriteBytes(empty, {});
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Orvex::LoadImageFromFile(empty.wstring()));
  // Thirty pauses of 20 ms would take 600 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // One line in total, not one per attempt.
  EXPECT_EQ(CountOf(log.Text(), "An error occured while reading: [" + empty.string() + "]\n"), 1u);
}

TEST(LoadImageFromFile, WhatIsNotAnImageFileIsRefusedAtOnceWithItsReason) {
  const ScratchFolder folder;
  // Matched by index with the cases below. The null is the empty file, whose log line carries no
  // reason in brackets.
  const char* const reasons[] = {"a folder, not a file", "a device, not a file", "a FIFO, not a file", nullptr,
                                 "larger than 1024 MB, the most read from such a file"};
  const auto cases = NotAFileCases(folder, Orvex::kMaxImageFileBytes + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Made anew for each case, so that the count of one covers this case alone.
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Orvex::LoadImageFromFile(cases[i].path.wstring()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << "no retries with pauses";
    std::string line = "An error occured while reading: [" + cases[i].path.string() + "]";
    if (reasons[i] != nullptr) line += std::string(" (") + reasons[i] + ")";
    EXPECT_EQ(CountOf(log.Text(), line + "\n"), 1u) << log.Text();
  }
}

TEST(LoadImageFromFile, AMissingFileIsRetriedWithPauses) {
  const ScratchFolder folder;
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Orvex::LoadImageFromFile((folder / "missing.png").wstring()));
  // Thirty attempts have 29 pauses of 20 ms between them, at least 580 ms. Only a lower bound is
  // checked, as sleeps may run longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29 * 20));
  EXPECT_NE(log.Text().find("An error occured while reading: ["), std::string::npos);
}

TEST(ImageLoading, PixelsComeUprightWithAlphaFromTheBitmap) {
  const ScratchFolder folder;
  // The alpha of 128 shows that a 32-bit bitmap's own alpha is kept instead of being set to 1.
  const platform::BitmapPtr bitmap = MakeBitmap32(3, 2, Gradient);
  WriteBytes(folder / "g.png", Encode(bitmap.get(), FIF_PNG));

  const Image image((folder / "g.png").wstring(), nullptr);
  ASSERT_TRUE(image.IsValid());
  EXPECT_EQ(image.GetName(), (folder / "g.png").wstring());
  ASSERT_EQ(image.GetWidth(), 3u);
  ASSERT_EQ(image.GetHeight(), 2u);
  // The bitmap's bottom scan line is the image's last row.
  EXPECT_EQ(image.GetPixel(2, 1), Colour(80 * Orvex::kByteToUnit, 40 * Orvex::kByteToUnit, 16 * Orvex::kByteToUnit,
                                         128 * Orvex::kByteToUnit));
  EXPECT_EQ(image.GetPixel(0, 0).a, 128 * Orvex::kByteToUnit);
}

TEST(ImageLoading, SixteenBitRgbHasOpaqueAlphaAndGoesThroughTheCorrection) {
  platform::BitmapPtr deep(FreeImage_AllocateT(FIT_RGB16, 2, 1));
  // Points into the bitmap's own memory, so it must not be used once the bitmap is handed to
  // FromBitmap.
  auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(deep.get(), 0));
  line[0] = {65535, 0, 32768};
  line[1] = {0, 65535, 0};

  // Only LineariseInput changes the colour. Its doubling gives values above 1, which show both
  // that this method was called and that the result is not clamped.
  struct Doubling final : Orvex::ColourCorrection::ColourCorrectionManager {
    Colour CorrectForDisplay(const Colour& c) const override { return c; }
    Colour CorrectForOutput(const Colour& c) const override { return c; }
    Colour DecodeBytes(const Orvex::Colour8&) const override { return {}; }
    Colour LineariseInput(const Colour& c) const override { return {c.r * 2, c.g * 2, c.b * 2, c.a}; }
    Colour EncodeInput(const Colour& c) const override { return c; }
    float GetInputGamma() const override { return 1; }
    float GetGamma() const override { return 1; }
    bool Equals(const ColourCorrectionManager&) const override { return false; }
  } doubling;

  Image image;
  ASSERT_TRUE(image.FromBitmap(std::move(deep), doubling));
  // The full 65535 becomes 1 and is doubled to 2. FIRGB16 has no alpha, so 1 is filled in.
  EXPECT_EQ(image.GetPixel(0, 0), Colour(2.0f, 0.0f, 32768 / 65535.0f * 2, 1.0f));
  EXPECT_EQ(image.GetPixel(1, 0), Colour(0.0f, 2.0f, 0.0f, 1.0f));
}

TEST(ImageLoading, UnsupportedPixelTypesLeaveTheImageInvalid) {
  Image image;
  // A single 16-bit channel is not among the types FromBitmap converts; it returns false and the
  // image stays invalid.
  EXPECT_FALSE(image.FromBitmap(platform::BitmapPtr(FreeImage_AllocateT(FIT_UINT16, 2, 2)),
                                Orvex::ColourCorrection::DefaultColourCorrection()));
  EXPECT_FALSE(image.IsValid());
}

TEST(ImageLoading, AMalformedMetadataPacketIsLoggedAndTheImageStillLoads) {
  platform::BitmapPtr bitmap = MakeBitmap32(2, 2, Gradient);
  // The XML breaks off inside a tag, so parsing it has to fail.
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><broken";
  FITAG* tag = FreeImage_CreateTag();
  FreeImage_SetTagKey(tag, "XMLPacket");
  // FreeImage checks the value against type, count and length, so these are set first. Both sizes
  // include the closing zero.
  FreeImage_SetTagType(tag, FIDT_ASCII);
  FreeImage_SetTagCount(tag, static_cast<DWORD>(packet.size() + 1));
  FreeImage_SetTagLength(tag, static_cast<DWORD>(packet.size() + 1));
  FreeImage_SetTagValue(tag, packet.c_str());
  FreeImage_SetMetadata(FIMD_XMP, bitmap.get(), "XMLPacket", tag);
  // FreeImage_SetMetadata stores its own copy, so the tag made here still has to be freed.
  FreeImage_DeleteTag(tag);

  LogCapture log;
  Image image;
  EXPECT_TRUE(image.FromBitmap(std::move(bitmap), Orvex::ColourCorrection::DefaultColourCorrection()));
  EXPECT_TRUE(image.GetMetadata().GetEntries().empty());
  EXPECT_EQ(CountOf(log.Text(), "Image metadata ignored: "), 1u);
}

TEST(ImageLoading, MemoryBuffersAreNamedAndCopiesOwnTheirMetadata) {
  const platform::BitmapPtr bitmap = MakeBitmap32(2, 2, Gradient);
  Image image;
  EXPECT_TRUE(image.LoadFromMemory(Encode(bitmap.get(), FIF_TARGA)));
  EXPECT_EQ(image.GetName(), L"<memory buffer>");

  image.GetMetadata().SetInt("History", 1);
  Image copy(image);
  // Changes the type as well as the value: if both images shared their metadata, the int read
  // below would fail.
  copy.GetMetadata().SetFloat("History", 2.5f);
  EXPECT_EQ(std::get<int>(image.GetMetadata().Find("History")->front()), 1);
  EXPECT_EQ(copy.GetPixels(), image.GetPixels());
}

TEST(CopyBitmapTile, WordsAreRgbaFromTheTopAndZeroBeyondTheBitmap) {
  const platform::BitmapPtr bitmap = MakeBitmap32(70, 3, Gradient);
  // Starts with leftover values to show that the tile is resized to 64 x 64 = 4096 words and
  // overwritten.
  std::vector<std::uint32_t> tile{1, 2, 3};
  // The bitmap has 70 columns and 3 rows, so from (64, 1) only 6 columns and 2 rows hold pixels.
  // Index 6 is column 70 and index 128 is row 3, both outside and so 0.
  ASSERT_TRUE(Orvex::CopyBitmapTile(bitmap.get(), 64, 1, tile));
  ASSERT_EQ(tile.size(), 4096u);
  EXPECT_EQ(tile[0], Gradient(64, 1) & 0xFF'FF'FF'FFu);
  EXPECT_EQ(tile[64 + 5], Gradient(69, 2));
  EXPECT_EQ(tile[6], 0u);
  EXPECT_EQ(tile[2 * 64], 0u);
}

TEST(FreeImageMessageHandler, NamesTheFormatUnlessUnknown) {
  LogCapture log;
  Orvex::FreeImageMessageHandler(FIF_PNG, "bad chunk");
  Orvex::FreeImageMessageHandler(FIF_UNKNOWN, "no format");
  const std::string text = log.Text();
  // Searching backwards from position 0 matches only at the very start, so the format line must
  // come first.
  EXPECT_EQ(text.rfind("PNG Format\n", 0), 0u);
  EXPECT_NE(text.find(" bad chunk\n"), std::string::npos);
  // The second message, of unknown format, adds no format line.
  EXPECT_EQ(CountOf(text, "Format\n"), 1u);
  EXPECT_NE(text.find(" no format\n"), std::string::npos);
}

}  // namespace
