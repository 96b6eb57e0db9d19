#include "corvane/ServerApp.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "corvane/AppFolders.h"
#include "corvane/MemoryLow.h"
#include "corvane/RenderThreadDouble.h"
#include "corvane/ServerStatusText.h"
#include "foundation/GlobalOptions.h"
#include "interface/LogCapture.h"
#include "interface/MessageBytes.h"
#include "interface/NamedPipeIO.h"
#include "platform/ForkedProcess.h"
#include "platform/SocketTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing_support::message_index;
using testing_support::Encode;
using testing_support::Int32;
using testing_support::Joined;
using testing_support::LogCapture;
using testing_support::RenderThreadDouble;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ServerApp : public ::testing::Test {
 protected:
  testing_support::ScratchFolder scratch;
  testing_support::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  testing_support::ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (scratch / "config").string()};
  testing_support::ScopedRuntimeFolder runtime;
  LogCapture log;
  bool memoryLow = false;
  Orvex::COrvexServerApp app{[this] { return memoryLow; }};
  RenderThreadDouble* render = nullptr;

  Orvex::CommandLineOptions NoUi() const {
    Orvex::CommandLineOptions options;
    options.noUi = true;
    options.commandLineText = "Corvane launched with command-line: corvane --noui\n";
    return options;
  }

  void Start(const Orvex::CommandLineOptions& options) {
    ASSERT_TRUE(app.InitInstance(options, [this] {
      auto made = std::make_unique<RenderThreadDouble>();
      render = made.get();
      return made;
    }));
  }

  // Runs the loop while `fire` acts from another thread, as the render thread would.
  int RunWhile(const std::function<void()>& fire) {
    auto firing = std::async(std::launch::async, fire);
    auto running = std::async(std::launch::async, [this] { return app.Run(); });
    testing_support::Finished(firing);
    return testing_support::Finished(running);
  }

  fs::path TextureCacheFile() const {
    const fs::path file = Orvex::NativePath(Orvex::TextureCacheFolder(L"")) / "block.tcf";
    std::ofstream(file) << "tiles";
    return file;
  }
};

TEST_F(ServerApp, StartsServesAChangeListAndShutsDown) {
  Orvex::CommandLineOptions options = NoUi();
  options.sampleMemory = 512;
  Start(options);
  EXPECT_TRUE(render->started);
  EXPECT_EQ(render->sampleMemory, 512u);

  // The log file is the instance's, with the start lines in order.
  const std::string text = ReadFile(Orvex::NativePath(Orvex::LogFilePath(L"")));
  const std::size_t initializing = text.find("Initializing Corvane\n");
  const std::size_t revision = text.find("Revision: ");
  const std::size_t parameters = text.find("Commandline parameters:\nCorvane launched with command-line: corvane --noui\n");
  ASSERT_NE(initializing, std::string::npos) << text;
  ASSERT_NE(revision, std::string::npos);
  ASSERT_NE(parameters, std::string::npos);
  EXPECT_LT(initializing, revision);
  EXPECT_LT(revision, parameters);
  EXPECT_EQ(text.find('\n', revision) - revision, std::string("Revision: 2026-01-01").size());

  // A transfer on the socket reaches the render thread through the application.
  auto peer = testing_support::RawPeer::Connect(Orvex::PipeSocketPath(L""));
  ASSERT_TRUE(peer.Valid());
  ASSERT_TRUE(peer.Send(Joined({Int32(65), Encode({ClearScene, Commit})})));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (render->Received().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(render->Received(), (std::vector<int>{ClearScene, Commit}));

  // A quit with the client still connected: the server's wait ends, both threads are joined.
  app.Post(Orvex::AppThreadMessage::Quit);
  EXPECT_EQ(app.Run(), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(peer.SeesEnd());
}

TEST_F(ServerApp, TheLoopsEndInNoUiModeClearsTheInstanceCachesAndQuitsWithZero) {
  Start(NoUi());
  const fs::path cached = TextureCacheFile();
  EXPECT_EQ(RunWhile([this] { render->loopEnded(); }), 0);
  EXPECT_FALSE(fs::exists(cached));
  EXPECT_TRUE(log.WaitFor("Cache cleared: "));
  EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(ServerApp, AnUnrecoverableErrorIsLoggedKeepsTheCachesAndQuitsWithOne) {
  struct Case {
    std::exception_ptr error;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("Light::GetAreaSample Unimplemented")),
       {"Unrecoverable error:\nUnknown error\nLight::GetAreaSample Unimplemented\n",
        "Corvane - Unrecoverable error: Corvane has encountered an unrecoverable error and will now close. A recent "
        "version of the rendered image has been saved automatically"}},
      {std::make_exception_ptr(std::bad_alloc()),
       {"Unrecoverable error:\nOut of memory\n",
        "Corvane - Unrecoverable error: Corvane has failed to allocate extra memory and will now close. A recent"}},
  };
  Start(NoUi());
  const fs::path cached = TextureCacheFile();
  memoryLow = true;
  EXPECT_EQ(RunWhile([this] {
              render->displayUpdate();  // a low-memory autosave exists
              app.Post(Orvex::AppThreadMessage::Quit);
            }),
            0);
  for (const Case& c : cases) {
    EXPECT_EQ(RunWhile([&] { render->error(c.error); }), 1);
    for (const std::string& line : c.lines) EXPECT_TRUE(log.WaitFor(line, 100ms)) << line << "\n" << log.Text();
  }
  EXPECT_TRUE(fs::exists(cached));
  EXPECT_EQ(app.ExitInstance(), 1);
}

TEST_F(ServerApp, TheLowMemoryAutosaveIsRewrittenAtEachDisplayUpdateAndRemovedWhenTheRenderEnds) {
  Start(NoUi());
  render->lastRender = 12;
  memoryLow = true;
  const std::wstring autosave = Orvex::AutosavePath(L"", L"");
  EXPECT_EQ(RunWhile([this] {
              render->renderStarted();
              render->displayUpdate();
              render->displayUpdate();
              app.Post(Orvex::AppThreadMessage::Quit);
            }),
            0);
  EXPECT_TRUE(app.RenderInProgress());
  EXPECT_TRUE(app.LowMemoryAutosaveWritten());
  EXPECT_EQ(render->Saved(), (std::vector<std::pair<std::wstring, bool>>(2, {autosave, true})));
  EXPECT_TRUE(fs::exists(Orvex::NativePath(autosave)));

  // No "Last render" autosave without a user interface.
  EXPECT_EQ(RunWhile([this] {
              render->renderFinished();
              app.Post(Orvex::AppThreadMessage::Quit);
            }),
            0);
  EXPECT_FALSE(app.RenderInProgress());
  EXPECT_FALSE(app.LowMemoryAutosaveWritten());
  EXPECT_FALSE(fs::exists(Orvex::NativePath(autosave)));
  EXPECT_EQ(render->Saved().size(), 2u);
  EXPECT_EQ(app.StatusBarText().rfind(L"Finished in 12.s. ", 0), 0u);
  app.ExitInstance();
}

TEST_F(ServerApp, ARenderThreadThatDoesNotEndIsLeftRunningAndTheProcessEnds) {
  testing_support::ForkedProcess child([this] {
    Start(NoUi());
    render->joins = false;
    app.ExitInstance();
    return 7;  // only when ExitInstance came back
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(10000ms), 0);
  EXPECT_NE(ReadFile(Orvex::NativePath(Orvex::LogFilePath(L"")))
                .find("The render thread did not end within 10 seconds; ending the process"),
            std::string::npos);
}

TEST(ServerStatusText, ShowsTheTimesAboveZeroThenTheServersState) {
  struct Case {
    Orvex::ServerStatus status;
    std::wstring text;
  };
  const Case cases[] = {
      {{0, 0, false, true}, L"Waiting for connection..."},
      {{12, 0, false, false}, L"Finished in 12.s. Importing scene..."},
      {{3.14159265, 0.5, false, true}, L"Finished in 3.1416s. GI tree computed in 0.5s. Waiting for connection..."},
      {{123456, 0, true, true}, L"Finished in 1.2346e+05s. Failed to start server..."},
      {{0, 100000, true, false}, L"GI tree computed in 1.e+05s. Failed to start server..."},
  };
  for (const Case& c : cases) EXPECT_EQ(Orvex::ServerStatusText(c.status), c.text);
}

TEST(IsMemoryLow, NeedsOneGibibytePhysicalAndHalfAGibibyteOfAddressSpace) {
  struct Case {
    std::uint64_t physical, address;
    bool low;
  };
  const Case cases[] = {
      {1073741824, 536870912, false},
      {1073741823, 536870912 * 8ull, true},
      {900ull << 20, 1ull << 40, true},
      {8ull << 30, 536870911, true},
  };
  for (const Case& c : cases) {
    platform::SystemMemory memory;
    memory.availablePhysical = c.physical;
    memory.availableVirtual = c.address;
    EXPECT_EQ(Orvex::IsMemoryLow(memory), c.low) << c.physical << " " << c.address;
  }
  EXPECT_TRUE(Orvex::IsMemoryLow(std::nullopt));
}

}  // namespace
