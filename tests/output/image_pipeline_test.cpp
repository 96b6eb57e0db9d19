/*
 * Checks the installed output pipeline: its defaults, the objects its makers return, LUT loading,
 * and how its tone mapper settings reach ToneMapperHolder. The fixture installs the pipeline
 * before each test, then removes it and resets the holder, whose static state would otherwise
 * carry over into the next test. The later tests follow colours to packed display words, first
 * through ToARGB alone and then through BuildDisplayPixels with the active correction applied.
 */
#include "output/OutputImagePipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>

#include "framebuffer/Filter.h"
#include "framebuffer/PixelToneMapping.h"
#include "interface/LogCapture.h"
#include "output/DisplayPixels.h"
#include "output/GammaColourCorrection.h"
#include "output/Image.h"
#include "output/ToneMapperHolder.h"
#include "platform/ScratchFolder.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"

namespace {

using namespace Orvex;

class ImagePipelineTest : public testing::Test {
 protected:
  void SetUp() override { InstallImagePipeline(); }
  void TearDown() override {
    ToneMapperHolder::SetUserExposure(0.0f);
    ToneMapperHolder::SetAutomaticExposure(0.0f);
    ToneMapperHolder::SetType(0);
    SetImagePipeline(nullptr);
  }
};

TEST_F(ImagePipelineTest, StartsWithTheGammaCorrectionAndTheIdentityToneMapper) {
  ImagePipeline& pipeline = GetImagePipeline();
  EXPECT_EQ(&pipeline, &GetOutputImagePipeline());
  {
    // The global correction is read under the framebuffer lock, and the inner scope drops the lock
    // before the tone mapper checks.
    const std::lock_guard lock(GetFramebufferLock());
    ASSERT_NE(GetGlobalColourCorrection(), nullptr);
    EXPECT_TRUE(GetGlobalColourCorrection()->Equals(ColourCorrection::GammaColourCorrection(2.2f, 2.2f, 2.2f)));
  }
  EXPECT_EQ(pipeline.GetToneMapperKind(), 0);
  EXPECT_EQ(GetPixelToneMapper(), ToneMapperHolder::GetActive());
}

TEST_F(ImagePipelineTest, MakersHandOutTheirClasses) {
  ImagePipeline& pipeline = GetImagePipeline();
  EXPECT_NE(dynamic_cast<const BoxFilter*>(pipeline.MakeBoxFilter(1, 2).get()), nullptr);
  EXPECT_NE(dynamic_cast<const TriangleFilter*>(pipeline.MakeTriangleFilter(1, 1).get()), nullptr);
  EXPECT_NE(dynamic_cast<const GaussianFilter*>(pipeline.MakeGaussianFilter(2, 2).get()), nullptr);
  EXPECT_NE(dynamic_cast<const MitchellFilter*>(pipeline.MakeMitchellFilter(1.8f, 1.8f, 0.3f, 0.3f).get()), nullptr);
  EXPECT_EQ(pipeline.MakeBoxFilter(1, 2)->GetWidthY(), 2.0f);

  // Message order is input, output, display.
  const auto gamma = pipeline.MakeGammaCorrection(1.0f, 2.0f, 3.0f);
  // The constructor takes display, input, output, so the message's 1, 2, 3 must arrive as 3, 1, 2.
  EXPECT_TRUE(gamma->Equals(ColourCorrection::GammaColourCorrection(3.0f, 1.0f, 2.0f)));
}

TEST_F(ImagePipelineTest, AnUnusableLutIsLoggedAndGivesNone) {
  const testing_support::ScratchFolder folder;
  testing_support::LogCapture log;
  EXPECT_EQ(GetImagePipeline().LoadLutCorrection((folder / "none.lut").wstring()), nullptr);
  const std::string missing = (folder / "none.lut").string();
  EXPECT_NE(log.Text().find(" Failed to open LUT file. [" + missing + "] (No such file or directory)\n"), std::string::npos)
      << log.Text();
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the load below opens it.
  std::ofstream(folder / "ok.lut") << "#   LUT to convert 8-bit x to 8\nLUT: 3 1\n1\n1\n1\n";
  EXPECT_NE(GetImagePipeline().LoadLutCorrection((folder / "ok.lut").wstring()), nullptr);
}

TEST_F(ImagePipelineTest, TheHolderFollowsThePipeline) {
  ImagePipeline& pipeline = GetImagePipeline();
  pipeline.SetToneMapperKind(2);
  pipeline.SetUserExposure(0.5f);
  pipeline.SetAutomaticExposure(-1.25f);
  EXPECT_EQ(ToneMapperHolder::GetActive()->GetType(), 2);
  // The two exposures add up: 0.5 + -1.25 = -0.75. All three values are exact in binary, which
  // allows an exact comparison.
  EXPECT_EQ(dynamic_cast<const BetterToneMapper&>(*ToneMapperHolder::GetActive()).GetScale(), std::exp(-0.75f));
  pipeline.InstallIdentityToneMapper();
  EXPECT_EQ(pipeline.GetToneMapperKind(), 0);
  // Going back to the identity resets the kind but keeps the stored exposure.
  EXPECT_EQ(pipeline.GetUserExposure(), 0.5f);
}

TEST(DisplayPixels, ChannelsPackTruncatedAndClamped) {
  // Words hold alpha, red, green, blue from the top byte down. A channel is multiplied by 256,
  // truncated and held to 0..255: 0.5 gives 128 (0x80), 1 gives 256 and so 0xFF, and 0.9960937
  // falls just short of 255 and gives 0xFE. NaN and negative values give 0.
  const struct {
    Colour colour;
    std::uint32_t word;
  } cases[] = {
      {{1, 0.5f, 0, 1}, 0xFFFF8000u},
      {{0.25f, 0.25f, 0.25f, 0}, 0x00404040u},
      {{2, -1, NAN, 0.5f}, 0x80FF0000u},
      {{0.999f, 0.99609375f, 0.9960937f, 1}, 0xFFFFFFFEu},
  };
  for (const auto& c : cases) EXPECT_EQ(c.colour.ToARGB(), c.word) << std::hex << c.word;
}

TEST_F(ImagePipelineTest, DisplayPixelsGoThroughTheActiveCorrectionRowByRow) {
  Image image(2, 2);
  image.GetPixel(0, 0) = Colour(0.5f);
  image.GetPixel(1, 0) = Colour(1.0f);
  image.GetPixel(0, 1) = Colour(0.0f);
  image.GetPixel(1, 1) = {0.5f, 0.5f, 0.5f, 0.0f};
  // The word already present must survive, because pixels are appended. A channel of 0.5 becomes
  // 0.5^(1/2.2) = 0.7297, and times 256 that is 186.8, packed as 0xBA; alpha is left uncorrected.
  std::vector<std::uint32_t> pixels{7};
  BuildDisplayPixels(pixels, 2, 2, [&image](std::uint64_t x, std::uint64_t y) -> const Colour& {
    return image.GetPixel(x, y);
  });
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{7, 0xFFBABABAu, 0xFFFFFFFFu, 0xFF000000u, 0x00BABABAu}));

  // With no pixels the empty accessor is not called. With one pixel it is, and the exception must
  // reach the caller.
  BuildDisplayPixels(pixels, 0, 0, {});
  EXPECT_EQ(pixels.size(), 5u);
  EXPECT_THROW(BuildDisplayPixels(pixels, 1, 1, {}), std::bad_function_call);
  // The lock was released on the way out.
  EXPECT_TRUE(std::unique_lock(GetFramebufferLock(), std::try_to_lock).owns_lock());
}

}  // namespace
