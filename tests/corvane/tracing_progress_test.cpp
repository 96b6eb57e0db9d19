// The overall progress of a region while it is traced: every stage of the sampler is a seventh of
// the region, the passes of a stage fill their seventh in order, and the finished render is whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corvane/EngineStartup.h"
#include "interface/LogCapture.h"
#include "interface/commands/MessageTypeList.h"
#include "platform/ScratchFolder.h"
#include "renderer/RenderThread.h"
#include "scene-client/SampleScene.h"
#include "scene/ChangeList.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace {

namespace I = Orvex::Interface;

class TracingProgress : public testing::Test {
 protected:
  static void SetUpTestSuite() { Orvex::InitialiseEngine(); }
  ~TracingProgress() override {
    Orvex::GetGlobalScene().Clear();
    Orvex::ClearActiveCamera();
    Orvex::SetSceneCommitted(false);
  }

  // The scene client's lit quad, sampled up to 16 times a pixel so that the guided stages have
  // edges to refine; without EndOfData, as no server waits here.
  std::vector<std::shared_ptr<I::Subclassable>> Scene(std::uint16_t width, std::uint16_t height) const {
    scene_client::SampleSceneOptions options;
    options.width = width;
    options.height = height;
    options.imagePath = (folder / "progress.png").wstring();
    std::vector<std::shared_ptr<I::Subclassable>> messages;
    for (const auto& message : scene_client::SampleSceneMessages(options)) {
      if (auto trace = std::dynamic_pointer_cast<I::TraceOptions>(message)) trace->maxSamples = 16;
      if (!std::dynamic_pointer_cast<I::EndOfData>(message)) messages.push_back(message);
    }
    return messages;
  }

  testing_support::LogCapture log;
  testing_support::ScratchFolder folder;
};

TEST_F(TracingProgress, TheFractionRisesStageByStageToTheWhole) {
  RenderThread thread;
  // Written on the render thread, read after it has ended.
  std::vector<float> passEnds;
  float finished = 0.0f;
  auto status = thread.ConnectStatusText([&](const std::wstring& text) {
    if (text.rfind(L"Ray tracing completed in ", 0) == 0) passEnds.push_back(thread.GetProgressReporter().GetFraction());
    if (text == L"Finished rendering.") finished = thread.GetProgressReporter().GetFraction();
  });
  thread.Start();
  Orvex::ChangeList changes;
  for (const auto& message : Scene(8, 6)) changes.Add(message);
  thread.SubmitChanges(changes);
  ASSERT_TRUE(thread.Join(std::chrono::seconds(60))) << log.Text();

  // Each pass here holds a whole stage, so it ends on a seventh; stages that hand out nothing
  // are skipped, and the last one is traced at the quad's edges.
  ASSERT_GE(passEnds.size(), 3u) << log.Text();
  float previous = 0.0f;
  for (const float fraction : passEnds) {
    EXPECT_GT(fraction, previous);
    EXPECT_NEAR(fraction * 7.0f, std::round(fraction * 7.0f), 1e-4f) << fraction;
    previous = fraction;
  }
  EXPECT_NEAR(passEnds.front(), 1.0f / 7.0f, 1e-6f);
  EXPECT_FLOAT_EQ(passEnds.back(), 1.0f);
  EXPECT_EQ(finished, 1.0f);
}

}  // namespace
