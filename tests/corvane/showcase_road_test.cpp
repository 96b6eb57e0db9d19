// The showcase scene on the whole road, small: the renderer without a user interface, the scene
// client streaming the showcase, and what the saved image shows of each part of the scene.
#include <FreeImage.h>

#include <algorithm>
#include <cmath>

#include "corvane/ProgramRoad.h"

namespace {

using namespace testing_support;

constexpr unsigned Width = 160;
constexpr unsigned Height = 90;

// The image as brightness (the sum of the three channels), top row first.
class Brightness {
 public:
  explicit Brightness(const fs::path& image) {
    FIBITMAP* const loaded = FreeImage_Load(FIF_PNG, image.c_str(), 0);
    if (loaded == nullptr) return;
    // Pixel reads need 8 bits a channel; the saved PNG has 16.
    FIBITMAP* const bitmap = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    width_ = FreeImage_GetWidth(bitmap);
    height_ = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height_; ++y)
      for (unsigned x = 0; x < width_; ++x) {
        RGBQUAD colour{};
        FreeImage_GetPixelColor(bitmap, x, height_ - 1 - y, &colour);
        values_.push_back(static_cast<float>(colour.rgbRed + colour.rgbGreen + colour.rgbBlue));
      }
    FreeImage_Unload(bitmap);
  }

  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }

  // Over the rectangle [x0, x1) x [y0, y1), in pixels from the top left.
  float Mean(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const {
    float sum = 0;
    for (unsigned y = y0; y < y1; ++y)
      for (unsigned x = x0; x < x1; ++x) sum += At(x, y);
    return sum / static_cast<float>((x1 - x0) * (y1 - y0));
  }
  float Max(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const {
    float most = 0;
    for (unsigned y = y0; y < y1; ++y)
      for (unsigned x = x0; x < x1; ++x) most = std::max(most, At(x, y));
    return most;
  }
  float Deviation() const {
    const float mean = Mean(0, 0, width_, height_);
    float sum = 0;
    for (const float value : values_) sum += (value - mean) * (value - mean);
    return std::sqrt(sum / static_cast<float>(values_.size()));
  }

 private:
  float At(unsigned x, unsigned y) const { return values_[y * width_ + x]; }

  unsigned width_ = 0;
  unsigned height_ = 0;
  std::vector<float> values_;
};

TEST_F(ProgramRoad, TheShowcaseShowsItsMaterialsLightsAndGlobalIllumination) {
  const fs::path image = scratch / "showcase.png";
  Program renderer(BuildFolder / "corvane", {"--noui", "--instance-name", "showcase"}, Environment(),
                   scratch / "corvane");
  ASSERT_TRUE(renderer.Started());
  Program client(BuildFolder / "tools/scene-client",
                 {"--verbose", "--instance-name", "showcase", "--image", image.string(), "--width",
                  std::to_string(Width), "--height", std::to_string(Height), "--samples", "4", "--timeout", "280"},
                 Environment(), scratch / "client");
  ASSERT_TRUE(client.Started());
  ASSERT_EQ(client.Wait(290s), 0) << ReadFile(scratch / "client.err");
  EXPECT_EQ(renderer.Wait(30s), 0) << ReadFile(scratch / "corvane.err");

  const std::string status = ReadFile(scratch / "client.out");
  for (const char* text : {"Creating GI Buffer\n", "Generating GI\n", "Generating GI... done\n"})
    EXPECT_NE(status.find(text), std::string::npos) << text << " is missing from:\n" << status;

  const Brightness picture(image);
  ASSERT_EQ(picture.Width(), Width) << "no " << Width << " x " << Height << " PNG at " << image;
  ASSERT_EQ(picture.Height(), Height);
  EXPECT_GT(picture.Deviation(), 30);
  // The lacquered sphere's highlight outshines the checkered box, sunlit too, at its left.
  EXPECT_GT(picture.Max(66, 37, 90, 61), picture.Max(38, 41, 58, 61) + 80);
  // The sun throws the sphere's shadow onto the floor at its left; the floor right of the glass
  // sphere, as far away, is lit.
  EXPECT_LT(picture.Mean(60, 56, 67, 60), picture.Mean(130, 56, 150, 60) * 0.7f);
}

}  // namespace
