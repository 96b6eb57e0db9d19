// Inputs that once ended or hung the renderer program, streamed to it started without a user
// interface: each is refused with a line that says why, and the renderer renders the rest of
// the scene (or refuses the render) and keeps serving.
#include <sys/stat.h>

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
  StreamAnswer RenderQuadWith(const Messages& extra) {
    scene_client::SampleSceneOptions options;
    options.width = 32;
    options.height = 24;
    options.imagePath = Image().wstring();
    Messages messages = scene_client::SampleSceneMessages(options);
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

}  // namespace
