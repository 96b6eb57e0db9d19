// Inputs that once ended or hung the renderer program, streamed to it started without a user
// interface: each is refused with a line that says why, and the renderer renders the rest of
// the scene (or refuses the render) and keeps serving.
#include <FreeImage.h>
#include <sys/stat.h>

#include <algorithm>

#include "corvane/ProgramRoad.h"
#include "corvane/SceneStream.h"
#include "interface/commands/MessageTypeList.h"
#include "scene-client/SampleScene.h"

namespace {

using namespace testing_support;
namespace I = Orvex::Interface;

class UnusableInputRoad : public ProgramRoad {
 protected:
  // The quad scene with `extra` before its save, streamed to a renderer that the save ends.
  StreamAnswer RenderQuadWith(const Messages& extra) { return RenderQuad(extra, [](Messages&) {}); }

  template <class Change>
  StreamAnswer RenderQuad(const Messages& extra, Change change) {
    scene_client::SampleSceneOptions options;
    options.width = 32;
    options.height = 24;
    options.imagePath = Image().wstring();
    Messages messages = scene_client::SampleSceneMessages(options);
    change(messages);
    const auto save = std::find_if(messages.begin(), messages.end(), [](const auto& message) {
      return dynamic_cast<const I::SaveImageAs*>(message.get()) != nullptr;
    });
    messages.insert(save, extra.begin(), extra.end());
    Program renderer(BuildFolder / "corvane", {"--noui", "--instance-name", "inputs"}, Environment(),
                     scratch / "corvane");
    EXPECT_TRUE(renderer.Started());
    StreamAnswer answer = StreamMessages(scratch / "runtime", "inputs", messages, 150s);
    if (!answer.result) renderer.Signal(SIGTERM);
    exitCode = renderer.Wait(30s);
    log = ReadFile(Product() / "inputs-log.txt");
    return answer;
  }

  fs::path Image() const { return scratch / "image.png"; }

  // Red + green + blue at (x, y) of the saved image, y from the top; -1 without an image.
  int Brightness(unsigned x, unsigned y) const {
    FIBITMAP* const loaded = FreeImage_Load(FIF_PNG, Image().c_str(), 0);
    if (loaded == nullptr) return -1;
    FIBITMAP* const rgb = FreeImage_ConvertTo24Bits(loaded);
    RGBQUAD colour{};
    FreeImage_GetPixelColor(rgb, x, FreeImage_GetHeight(rgb) - 1 - y, &colour);
    FreeImage_Unload(rgb);
    FreeImage_Unload(loaded);
    return colour.rgbRed + colour.rgbGreen + colour.rgbBlue;
  }

  int exitCode = -1;
  std::string log;
};

TEST_F(UnusableInputRoad, TexturesAndLutsThatAreNotFilesAreReportedAndTheRenderGoesOn) {
  const fs::path fifo = scratch / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(scratch / "folder");
  const struct {
    fs::path path;
    const char* why;
  } cases[] = {{scratch / "folder", "a folder, not a file"},
               {"/dev/zero", "a device, not a file"},
               {fifo, "a FIFO, not a file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto texture = scene_client::Addressed<I::Maps::Texture2D>(50);
    texture->fileName = c.path.wstring();
    auto lut = std::make_shared<I::ColourOptions>();
    lut->kind = I::ColourOptions::LutKind;
    lut->lutFile = c.path.wstring();
    fs::remove(Image());
    const StreamAnswer answer = RenderQuadWith({texture, lut});
    EXPECT_TRUE(answer.result) << answer.status;
    EXPECT_EQ(exitCode, 0) << ReadFile(scratch / "corvane.err");
    EXPECT_TRUE(fs::exists(Image())) << log;
    const std::string why = std::string(" (") + c.why + ")\n";
    EXPECT_NE(log.find("An error occured while reading: [" + c.path.string() + "]" + why), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to open LUT file. [" + c.path.string() + "]" + why), std::string::npos) << log;
    EXPECT_EQ(log.find("Unrecoverable error"), std::string::npos) << log;
  }
}

// The quad at the bottom of a hundred thousand nested groups, sent as a host sends a model: each
// group, then its place under the one above.
TEST_F(UnusableInputRoad, AQuadAHundredThousandGroupsDownRenders) {
  constexpr std::int32_t kDepth = 100000, kFirst = 1000, kQuad = 11;
  const StreamAnswer answer = RenderQuad({}, [&](Messages& messages) {
    const auto quadParent = std::find_if(messages.begin(), messages.end(), [&](const auto& message) {
      const auto* parent = dynamic_cast<const I::SetParent*>(message.get());
      return parent != nullptr && parent->child == kQuad;
    });
    ASSERT_NE(quadParent, messages.end());
    static_cast<I::SetParent&>(**quadParent).parent = kFirst + kDepth - 1;
    Messages groups;
    for (std::int32_t i = 0; i < kDepth; ++i) {
      groups.push_back(scene_client::Addressed<I::Group>(kFirst + i));
      auto under = std::make_shared<I::SetParent>();
      under->parent = i == 0 ? 0 : kFirst + i - 1;
      under->child = kFirst + i;
      groups.push_back(under);
    }
    messages.insert(quadParent, groups.begin(), groups.end());
  });
  EXPECT_TRUE(answer.result) << answer.status;
  EXPECT_EQ(exitCode, 0) << ReadFile(scratch / "corvane.err");
  EXPECT_GT(Brightness(16, 12), Brightness(0, 0) + 30) << "the quad is lit in the middle of the image\n" << log;
}

}  // namespace
