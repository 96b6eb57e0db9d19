// The whole road between two processes: the renderer started without a user interface, the
// scene client streaming its scene over the real socket, the image file and the exit.
#include <FreeImage.h>

#include "corvane/ProgramRoad.h"

namespace {

using namespace testing_support;

float Brightness(FIBITMAP* bitmap, unsigned x, unsigned y) {
  RGBQUAD colour{};
  FreeImage_GetPixelColor(bitmap, x, y, &colour);
  return static_cast<float>(colour.rgbRed + colour.rgbGreen + colour.rgbBlue);
}

TEST_F(ProgramRoad, AStreamedSceneBecomesAnImageAndTheRendererEnds) {
  const fs::path image = scratch / "image.png";
  Program renderer(BuildFolder / "corvane", {"--noui", "--instance-name", "road"}, Environment(), scratch / "corvane");
  ASSERT_TRUE(renderer.Started());
  Program client(BuildFolder / "tools/scene-client",
                 {"--scene", "quad", "--verbose", "--instance-name", "road", "--image", image.string(), "--width", "64",
                  "--height", "48", "--timeout", "120"},
                 Environment(), scratch / "client");
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.Wait(150s), 0) << ReadFile(scratch / "client.err");
  EXPECT_EQ(renderer.Wait(30s), 0) << ReadFile(scratch / "corvane.err");

  const std::string status = ReadFile(scratch / "client.out");
  EXPECT_NE(status.find("Processing 1 scene elements\n"), std::string::npos) << status;
  EXPECT_NE(status.find("Processing 1 scene elements.\n"), std::string::npos) << status;
  const std::string log = ReadFile(Product() / "road-log.txt");
  EXPECT_NE(log.find("RenderTime: "), std::string::npos) << log;
  EXPECT_NE(log.find("End rendering mark"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Product() / "TextureCache/road"));

  FIBITMAP* const loaded = FreeImage_Load(FIF_PNG, image.c_str(), 0);
  ASSERT_NE(loaded, nullptr) << "no PNG at " << image;
  // Pixel reads need 8 bits a channel; the saved PNG has 16.
  FIBITMAP* const bitmap = FreeImage_ConvertTo24Bits(loaded);
  FreeImage_Unload(loaded);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(bitmap), 64u);
  EXPECT_EQ(FreeImage_GetHeight(bitmap), 48u);
  // The lit quad fills the middle; the corners see the background.
  EXPECT_GT(Brightness(bitmap, 32, 24), Brightness(bitmap, 0, 0) + 30);
  FreeImage_Unload(bitmap);
}

}  // namespace
