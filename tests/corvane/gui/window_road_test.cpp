// The program with its window in this process: the real render thread, the server on the
// socket, a scene streamed by a client, and the converged image in the main canvas.
#include <algorithm>
#include <memory>
#include <thread>

#include "corvane/EngineStartup.h"
#include "corvane/RenderThreadControl.h"
#include "corvane/ServerApp.h"
#include "corvane/gui/GuiTestSupport.h"
#include "corvane/gui/ThreadMessagePoster.h"
#include "corvane/gui/WindowShell.h"
#include "interface/NamedPipeIO.h"
#include "interface/commands/CommandMessages.h"
#include "output/canvas/MainCanvas.h"
#include "output/canvas/SoftCanvas.h"
#include "scene-client/SampleScene.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

std::uint32_t Brightness(std::uint32_t word) { return ((word >> 16) & 0xFF) + ((word >> 8) & 0xFF) + (word & 0xFF); }

TEST(WindowRoad, AStreamedSceneConvergesInTheMainCanvas) {
  FailOnLibraryAsserts();
  Orvex::InitialiseEngine();
  UserFolders folders;
  ScopedRuntimeFolder runtime;
  Orvex::COrvexServerApp app{[] { return false; }};
  Orvex::ThreadMessagePoster poster{app};
  Orvex::WindowShell shell{app};
  std::vector<int> endCodes;
  shell.endLoop = [&](int code) { endCodes.push_back(code); };
  Orvex::CommandLineOptions options;
  options.commandLineText = "corvane\n";
  ASSERT_TRUE(app.InitInstance(
      options, [] { return std::make_unique<Orvex::RenderThreadControl>(); }, [&] { return shell.Start(options); }));

  // The scene without its save, so that the program keeps running.
  scene_client::SampleSceneOptions scene;
  scene.width = 64;
  scene.height = 48;
  std::vector<std::shared_ptr<Orvex::Interface::Subclassable>> messages = scene_client::SampleSceneMessages(scene);
  std::erase_if(messages, [](const auto& message) {
    return dynamic_cast<const Orvex::Interface::SaveImageAs*>(message.get()) != nullptr;
  });
  auto cancel = std::make_shared<Orvex::NamedPipeIO::CancelSignal>();
  Orvex::NamedPipeIO client(Orvex::NamedPipeIO::Role::Client, cancel, L"");
  for (const auto& message : messages) client.WriteMessage(message);
  client.Flush();

  // The render starts and finishes: the two thread messages as the window's loop hands them to
  // the application, however close together they arrive.
  bool started = false;
  bool finished = false;
  poster.Bind(wxEVT_THREAD, [&](wxThreadEvent& event) {
    event.Skip();
    const auto message = static_cast<Orvex::AppThreadMessage>(event.GetId());
    started = started || message == Orvex::AppThreadMessage::RenderBusy;
    finished = finished || (started && message == Orvex::AppThreadMessage::RenderIdle);
  });
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    PumpEvents();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(started);
  ASSERT_TRUE(finished);
  PumpEvents();
  ASSERT_FALSE(app.RenderInProgress());
  PumpEvents();

  const auto canvas = std::dynamic_pointer_cast<Orvex::Canvas::SoftCanvas>(Orvex::Canvas::GetMainCanvas());
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->GetImageWidth(), 64u);
  EXPECT_EQ(canvas->GetImageHeight(), 48u);
  const std::vector<std::uint32_t> pixels = canvas->GetPixels();
  ASSERT_EQ(pixels.size(), 64u * 48u);
  // The lit quad fills the middle; the corners see the background.
  EXPECT_GT(Brightness(pixels[24 * 64 + 32]), Brightness(pixels[0]) + 30);
  EXPECT_TRUE(endCodes.empty());

  shell.BeginShutdown();
  EXPECT_EQ(app.ExitInstance(), 0);
  shell.DestroyWindows();
  PumpEvents();
}

}  // namespace
