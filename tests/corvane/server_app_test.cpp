/*
 * Drives the server application from start-up through its message handling to ExitInstance, with a
 * double in place of the render thread whose callbacks the tests fire by hand. Without windows,
 * Run takes the posted messages from the application's own queue. With windows, a sink collects
 * them and Pump hands them to HandleThreadMessage on the test's thread. Log, settings and socket
 * lie in scratch folders made for each test. The server thread is real, so whatever depends on it
 * is polled with a deadline.
 */
#include "corvane/ServerApp.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "corvane/AppFolders.h"
#include "corvane/AppWindows.h"
#include "corvane/MemoryLow.h"
#include "corvane/RegistrySettings.h"
#include "corvane/RenderThreadDouble.h"
#include "corvane/ServerStatusText.h"
#include "foundation/GlobalOptions.h"
#include "foundation/StringConversions.h"
#include "framebuffer/Filter.h"
#include "framebuffer/FilterTable.h"
#include "interface/LogCapture.h"
#include "interface/MessageBytes.h"
#include "output/Image.h"
#include "output/canvas/MainCanvas.h"
#include "output/canvas/SoftCanvas.h"
#include "scene/RenderSettings.h"
#include "interface/NamedPipeIO.h"
#include "platform/ForkedProcess.h"
#include "platform/LoopbackHttpServer.h"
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

// The folders and environment variables are declared before app, so they are in place when it is
// constructed and are restored only after it is destroyed.
class ServerApp : public ::testing::Test {
 protected:
  testing_support::ScratchFolder scratch;
  testing_support::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  testing_support::ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (scratch / "config").string()};
  testing_support::ScopedRuntimeFolder runtime;
  LogCapture log;
  bool memoryLow = false;
  // The probe reads memoryLow at each call, so a test can switch to low memory after the
  // application has started.
  Orvex::COrvexServerApp app{[this] { return memoryLow; }};
  // Not owned: the application holds the object, and this pointer is null until the factory passed
  // to InitInstance has run.
  RenderThreadDouble* render = nullptr;

  Orvex::CommandLineOptions NoUi() const {
    Orvex::CommandLineOptions options;
    options.noUi = true;
    options.commandLineText = "Corvane launched with command-line: corvane --noui\n";
    return options;
  }

  // Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves only this
  // helper, not the calling test.
  void Start(const Orvex::CommandLineOptions& options) {
    ASSERT_TRUE(app.InitInstance(options, [this] {
      auto made = std::make_unique<RenderThreadDouble>();
      // The address is noted before ownership passes to the application with the return value.
      render = made.get();
      return made;
    }));
  }

  // Runs the loop while `fire` acts from another thread, as the render thread would.
  int RunWhile(const std::function<void()>& fire) {
    // Whatever fire does must lead to a Quit, or Run does not return. It makes no difference which
    // of the two threads gets going first, since the queue keeps a message posted before Run takes
    // it.
    auto firing = std::async(std::launch::async, fire);
    auto running = std::async(std::launch::async, [this] { return app.Run(); });
    testing_support::Finished(firing);
    return testing_support::Finished(running);
  }

  fs::path TextureCacheFile() const {
    const fs::path file = Orvex::NativePath(Orvex::TextureCacheFolder(L"")) / "block.tcf";
    // An ofstream creates no folders, so the cache folder has to exist by now; the tests call this
    // after Start.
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
  // Only the length is compared, so the line may carry any value of ten characters.
  EXPECT_EQ(text.find('\n', revision) - revision, std::string("Revision: 2026-01-01").size());

  // A transfer on the socket reaches the render thread through the application.
  auto peer = testing_support::RawPeer::Connect(Orvex::PipeSocketPath(L""));
  ASSERT_TRUE(peer.Valid());
  ASSERT_TRUE(peer.Send(Joined({Int32(65), Encode({ClearScene, Commit})})));
  // The bytes cross the socket and the server thread before they reach the double, so the arrival
  // is polled for up to five seconds.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (render->Received().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(render->Received(), (std::vector<int>{ClearScene, Commit}));

  // A quit with the client still connected: the server's wait ends, both threads are joined.
  app.Post(Orvex::AppThreadMessage::Quit);
  // The Quit is already queued, so Run handles it and returns with no second thread involved.
  EXPECT_EQ(app.Run(), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(app.ExitInstance(), 0);
  // The peer has not disconnected, so a server thread still blocked on it would use up this time.
  // That the peer then sees the end shows that the server closed the connection.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(peer.SeesEnd());
}

TEST_F(ServerApp, TheLoopsEndInNoUiModeClearsTheInstanceCachesAndQuitsWithZero) {
  Start(NoUi());
  const fs::path cached = TextureCacheFile();
  // The callback posts no Quit of its own here, so Run returning at all shows that the loop's end
  // asks for one.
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
              // This is what adds the sentence about the automatically saved image to both error
              // texts. The windowed error test has no autosave, and its text stops at "will now
              // close."
              render->displayUpdate();  // a low-memory autosave exists
              app.Post(Orvex::AppThreadMessage::Quit);
            }),
            0);
  for (const Case& c : cases) {
    // Run is entered anew for each error and returns 1 both times. The code is kept, so
    // ExitInstance returns 1 as well.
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
  // The vector holds two equal entries, one for each display update, both written to the same
  // path.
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
  // Still the two saves from before: finishing the render removed the file and wrote no other.
  EXPECT_EQ(render->Saved().size(), 2u);
  EXPECT_EQ(app.StatusBarText().rfind(L"Finished in 12.s. ", 0), 0u);
  app.ExitInstance();
}

TEST_F(ServerApp, ARenderThreadThatDoesNotEndIsLeftRunningAndTheProcessEnds) {
  // ExitInstance ends the whole process in this case, so it runs in a child. The application is
  // started inside the child because a fork does not carry over threads that already run. Exit
  // code 0 means the process was ended from within, while 7 would mean that ExitInstance had
  // returned.
  testing_support::ForkedProcess child([this] {
    Start(NoUi());
    render->joins = false;
    app.ExitInstance();
    return 7;  // only when ExitInstance came back
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(10000ms), 0);
  // The child wrote its log into the scratch folder, whose path it shares with this process.
  EXPECT_NE(ReadFile(Orvex::NativePath(Orvex::LogFilePath(L"")))
                .find("The render thread did not end within 10 seconds; ending the process"),
            std::string::npos);
}

// Records what the application does to its windows.
class WindowsDouble final : public Orvex::AppWindows {
 public:
  void SetStatusText(const std::wstring& text) override { statusTexts.push_back(text); }
  void RedrawMainView() override { ++redraws; }
  void SetMainViewInteractive(bool on) override { interactive.push_back(on); }
  void UpdateMessageWindow() override { ++messageUpdates; }
  void CheckMenuItem(std::int32_t id, bool on) override { checked[id] = on; }
  void SetAlwaysOnTop(bool on) override { onTop.push_back(on); }
  void EndMainLoop(int code) override { endCodes.push_back(code); }
  void ShowMessageBox(const std::wstring& caption, const std::wstring& text) override {
    // Only boxes is guarded by the mutex. The other records are plain members and rely on being
    // written and read on the same thread.
    const std::lock_guard lock(mutex);
    boxes.push_back(caption + L": " + text);
  }

  // The ticked ids among [first, last].
  std::vector<std::int32_t> Ticked(std::int32_t first, std::int32_t last) const {
    std::vector<std::int32_t> ticked;
    for (const auto& [id, on] : checked)
      if (on && id >= first && id <= last) ticked.push_back(id);
    return ticked;
  }

  std::vector<std::wstring> statusTexts;
  int redraws = 0;
  std::vector<bool> interactive;
  int messageUpdates = 0;
  // Keeps only the latest state of each item, unlike the vectors here, which keep every call in
  // order.
  std::map<std::int32_t, bool> checked;
  std::vector<bool> onTop;
  std::vector<int> endCodes;
  std::mutex mutex;
  std::vector<std::wstring> boxes;
};

// The application with its windows: thread messages go to a sink that the test empties on
// its own thread, as the window layer's event loop does.
class WindowedServerApp : public ServerApp {
 protected:
  WindowedServerApp() {
    // The filter table is shared by the whole process, so only the first of these tests fills it.
    if (Orvex::GetFilterTable().empty()) Orvex::InitFilterTable();
  }

  void StartWithWindows() {
    // Installed before InitInstance, so that posts from the threads started there go to the sink.
    // They come from other threads, hence the lock.
    app.SetMessageSink([this](Orvex::AppThreadMessage message) {
      const std::lock_guard lock(postedMutex);
      posted.push_back(message);
    });
    Orvex::CommandLineOptions options = NoUi();
    options.noUi = false;
    ASSERT_TRUE(app.InitInstance(
        options,
        [this] {
          auto made = std::make_unique<RenderThreadDouble>();
          render = made.get();
          return made;
        },
        [this] {
          // Notes whether the render thread was already running when the windows were requested.
          startedBeforeWindows = render->started;
          return &windows;
        }));
  }

  // Handles what was posted so far, in order.
  std::vector<Orvex::AppThreadMessage> Pump() {
    std::vector<Orvex::AppThreadMessage> taken;
    {
      // The lock covers only the swap. A handler may post again, which takes the same mutex and
      // would deadlock if it were still held; such a message waits for the next Pump.
      const std::lock_guard lock(postedMutex);
      taken.swap(posted);
    }
    for (const Orvex::AppThreadMessage message : taken) app.HandleThreadMessage(message);
    return taken;
  }

  WindowsDouble windows;
  // Starts as true, so a windows factory that is never called fails the test instead of passing
  // it.
  bool startedBeforeWindows = true;
  std::mutex postedMutex;
  std::vector<Orvex::AppThreadMessage> posted;
};

TEST_F(WindowedServerApp, WindowsAreBuiltBeforeTheRenderThreadStartsAndTheDefaultFilterIsTicked) {
  StartWithWindows();
  EXPECT_FALSE(startedBeforeWindows);
  EXPECT_TRUE(render->started);
  EXPECT_EQ(windows.Ticked(Orvex::kFirstFilterCommand, Orvex::kLastFilterCommand), (std::vector<std::int32_t>{34083}));
  app.ExitInstance();
}

TEST_F(WindowedServerApp, NoMainWindowEndsStartUpBeforeTheRenderThreadRuns) {
  // The render thread object is made before the windows are asked for, but a null result stops
  // start-up before it is started. ExitInstance is still called after such a failed start.
  ASSERT_FALSE(app.InitInstance(
      NoUi(),
      [this] {
        auto made = std::make_unique<RenderThreadDouble>();
        render = made.get();
        return made;
      },
      [] { return nullptr; }));
  EXPECT_FALSE(render->started);
  EXPECT_TRUE(log.WaitFor("Cannot create the main window\n", 100ms));
  app.ExitInstance();
}

TEST_F(WindowedServerApp, MessagesPostedBeforeTheSinkReachItFirstAndInOrder) {
  app.Post(Orvex::AppThreadMessage::Redraw);
  app.Post(Orvex::AppThreadMessage::Quit);
  StartWithWindows();
  const std::vector<Orvex::AppThreadMessage> handled = Pump();
  // At least two, because the start itself may post further messages behind these.
  ASSERT_GE(handled.size(), 2u);
  EXPECT_EQ(handled[0], Orvex::AppThreadMessage::Redraw);
  EXPECT_EQ(handled[1], Orvex::AppThreadMessage::Quit);
  EXPECT_EQ(windows.redraws, 1);
  EXPECT_EQ(windows.endCodes, (std::vector<int>{0}));
  app.ExitInstance();
}

TEST_F(WindowedServerApp, StatusTextsReachTheStatusBar) {
  StartWithWindows();
  // The server thread reports that it waits for a client.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The whole list is searched, since another status text may already have followed the awaited
  // one.
  while (std::chrono::steady_clock::now() < deadline &&
         std::find(windows.statusTexts.begin(), windows.statusTexts.end(), L"Waiting for connection...") ==
             windows.statusTexts.end()) {
    Pump();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_NE(std::find(windows.statusTexts.begin(), windows.statusTexts.end(), L"Waiting for connection..."),
            windows.statusTexts.end());

  // The double's last render time, which the finishing text shows as "2.5s".
  render->lastRender = 2.5;
  render->renderStarted();
  render->statusText(L"Tracing");
  render->renderFinished();
  Pump();
  ASSERT_GE(windows.statusTexts.size(), 2u);
  EXPECT_EQ(windows.statusTexts[windows.statusTexts.size() - 2], L"Tracing");
  EXPECT_EQ(windows.statusTexts.back(), L"Finished in 2.5s. Waiting for connection...");
  // RenderIdle with windows also brings the message window up to date.
  EXPECT_EQ(windows.messageUpdates, 1);
  app.ExitInstance();
}

// The render thread's first text and the server's may arrive in either order.
TEST_F(WindowedServerApp, TheIdleRenderThreadsTextNeverHidesThatTheServerWaits) {
  StartWithWindows();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline &&
         (windows.statusTexts.empty() || windows.statusTexts.back() != L"Waiting for connection...")) {
    Pump();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(windows.statusTexts.back(), L"Waiting for connection...");
  // No renderStarted came before, so the render thread counts as idle and its text gives way to
  // the server's state. In the previous test "Tracing" was shown because a render was in progress.
  render->statusText(L"Loading scene...");
  Pump();
  EXPECT_EQ(windows.statusTexts.back(), L"Waiting for connection...");
  app.ExitInstance();
}

// The picture addresses are the user's settings; without them no worker asks anybody.
TEST_F(ServerApp, ThePictureWorkersAskOnlyTheAddressesTheSettingsName) {
  for (const bool configured : {false, true}) {
    SCOPED_TRACE(configured);
    testing_support::LoopbackHttpServer server(
        [](int fd, const std::string&) { testing_support::SendAll(fd, testing_support::OkHead(0)); });
    if (configured) {
      ASSERT_TRUE(Orvex::WriteRegistryString(L"splashURL", Orvex::ToWideString(server.Url("/splash.png"))));
      ASSERT_TRUE(Orvex::WriteRegistryString(L"overlayURL", Orvex::ToWideString(server.Url("/overlay.png"))));
    }
    // A separate application that is never initialised, so the two fetch workers are the only part
    // of it set going.
    Orvex::COrvexServerApp fetching{[] { return false; }};
    fetching.StartSplashFetch();
    fetching.StartOverlayFetch();
    // The requests are counted only after this call, so the count relies on both workers being
    // done when it returns.
    fetching.ExitInstance();
    // The splash's one GET, the overlay's header GET and its body GET.
    EXPECT_EQ(server.Requests(), configured ? 3 : 0);
  }
}

TEST_F(WindowedServerApp, TheSplashGoesOnTheMainCanvasUntilTheFirstDisplayUpdate) {
  StartWithWindows();
  const auto canvas = std::make_shared<Orvex::Canvas::SoftCanvas>(Orvex::Colour(0.5f, 0.5f, 0.5f, 1));
  Orvex::Canvas::SetMainCanvas(canvas);
  auto splash = std::make_shared<Image>(2, 1);
  splash->GetPixel(0, 0) = Orvex::Colour(1.0f, 0.5f, 0.0f, 1.0f);
  splash->GetPixel(1, 0) = Orvex::Colour(0.25f, 2.0f, -1.0f, 0.5f);
  // The picture is stored first and announced second, because the handler takes whatever is stored
  // when the message is handled. The overlay below follows the same order.
  app.StoreSplashImage(splash);
  app.Post(Orvex::AppThreadMessage::SplashDone);
  Pump();
  EXPECT_EQ(windows.interactive, (std::vector<bool>{false}));
  // Each channel x 256, truncated and clamped.
  EXPECT_EQ(canvas->GetPixels(), (std::vector<std::uint32_t>{0xFFFF8000, 0x8040FF00}));
  EXPECT_EQ(canvas->GetImageWidth(), 2u);

  // The overlay pictures reach the canvas with its buttons in their normal state.
  Orvex::Canvas::OverlaySet overlay;
  overlay.picture = std::make_shared<Image>(8, 4);
  overlay.topRightNormal = std::make_shared<Image>(2, 2);
  app.StoreOverlayImages(overlay, L"Tue, 15 Dec 2026 10:00:00 GMT");
  app.Post(Orvex::AppThreadMessage::OverlayReady);
  Pump();
  EXPECT_EQ(canvas->GetCurrentTopRightButton(), overlay.topRightNormal);
  EXPECT_EQ(app.GetOverlayLastModified(), L"Tue, 15 Dec 2026 10:00:00 GMT");
  // The first image ends the splash, which makes the main view interactive again.
  render->displayUpdate();
  // A splash picture that arrives after the first image is not shown.
  app.Post(Orvex::AppThreadMessage::SplashDone);
  Pump();
  Pump();  // the Redraws the handlers posted
  EXPECT_FALSE(app.IsSplashShown());
  EXPECT_EQ(windows.interactive, (std::vector<bool>{false, true}));
  EXPECT_EQ(windows.messageUpdates, 1);
  EXPECT_EQ(windows.redraws, 3);
  EXPECT_EQ(canvas->GetPixels().size(), 2u);  // the later splash was not put up
  // The main canvas is shared by the whole process, so it is cleared before the next test.
  Orvex::Canvas::SetMainCanvas(nullptr);
  app.ExitInstance();
}

TEST_F(WindowedServerApp, AServerThatCannotStartSaysSoOnTheStatusBar) {
  // Another live server holds the socket.
  const auto cancel = std::make_shared<Orvex::NamedPipeIO::CancelSignal>();
  // Takes the socket of the unnamed instance before the application starts, and has to stay alive
  // until the failure has been reported.
  const Orvex::NamedPipeIO holder(Orvex::NamedPipeIO::Role::Server, cancel, L"");
  ASSERT_TRUE(holder.IsValid());
  StartWithWindows();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline &&
         (windows.statusTexts.empty() || windows.statusTexts.back() != L"Failed to start server...")) {
    Pump();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(windows.statusTexts.empty());
  EXPECT_EQ(windows.statusTexts.back(), L"Failed to start server...");
  app.ExitInstance();
}

TEST_F(WindowedServerApp, DiagnosticsNoneSetsModeSixAndRedraws) {
  StartWithWindows();
  // The mode is the command's distance from 34008: 34010 gives 2 and 34014 gives 6. Just one item
  // of the group stays ticked, and each of the two commands asks for one redraw.
  app.OnDiagnosticsMode(34010);
  EXPECT_EQ(app.GetDiagnosticsMode(), 2);
  app.OnDiagnosticsMode(34014);
  EXPECT_EQ(app.GetDiagnosticsMode(), 6);
  EXPECT_EQ(render->activeElement, (std::pair<std::int32_t, std::int32_t>{6, 0}));
  EXPECT_EQ(windows.Ticked(34008, 34014), (std::vector<std::int32_t>{34014}));
  Pump();
  EXPECT_EQ(windows.redraws, 2);
  app.ExitInstance();
}

TEST_F(WindowedServerApp, TheFilterGroupTicksOnlyTheTableFilterInUse) {
  StartWithWindows();
  const Orvex::FilterTable& table = Orvex::GetFilterTable();
  struct Case {
    std::shared_ptr<const Orvex::Filter> filter;
    std::vector<std::int32_t> ticked;
  };
  const Case cases[] = {
      {table.at(34062), {34062}},
      {table.at(34087), {34087}},
      // Equal in values to 34083, but not the table's object.
      {std::make_shared<Orvex::MitchellFilter>(1.8f, 1.8f), {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    // The filter is changed behind the application's back, so the ticks are right only if the menu
    // update asks the render thread for the filter in use. The match is by object and not by
    // value.
    render->filter = c.filter;
    app.OnUpdateFilterMenu();
    EXPECT_EQ(windows.Ticked(Orvex::kFirstFilterCommand, Orvex::kLastFilterCommand), c.ticked);
  }
  app.OnFilterCommand(34075);
  EXPECT_EQ(render->filter, table.at(34075));
  app.OnFilterCommand(34088);  // not a filter item
  // The id that is no filter item leaves the earlier choice in place.
  EXPECT_EQ(render->filter, table.at(34075));
  app.ExitInstance();
}

TEST_F(WindowedServerApp, AlwaysOnTopTogglesTheWindowTheTickAndTheStoredFlag) {
  StartWithWindows();
  EXPECT_FALSE(app.ReadAlwaysOnTop());
  app.OnAlwaysOnTop();
  // The at call throws if the item was never set, so an update that did not happen cannot pass for
  // an unticked item.
  EXPECT_TRUE(windows.checked.at(34020));
  EXPECT_TRUE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));
  EXPECT_TRUE(app.ReadAlwaysOnTop());
  app.OnAlwaysOnTop();
  EXPECT_FALSE(windows.checked.at(34020));
  EXPECT_FALSE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));
  EXPECT_EQ(windows.onTop, (std::vector<bool>{true, false}));
  app.ExitInstance();
}

TEST_F(WindowedServerApp, AFullyTracedRenderIsPushedWholeOnlyInTheTiledMode) {
  StartWithWindows();
  Orvex::Interface::TraceOptions trace;
  for (const bool tiled : {true, false}) {
    trace.tiled = tiled;
    Orvex::GetRenderSettings().SetTraceOptions(trace);
    render->fullyTraced();
  }
  // One entry for two calls: the pass with tiled off pushed nothing.
  EXPECT_EQ(render->Pushed(), (std::vector<std::optional<std::int32_t>>{6}));
  app.ExitInstance();
}

TEST_F(WindowedServerApp, AnUnrecoverableErrorShowsItsBoxAndQuitsWithOne) {
  StartWithWindows();
  render->error(std::make_exception_ptr(std::bad_alloc()));
  // The box is recorded before Pump runs, so it is shown from within the error callback. The Quit
  // is only posted there, and the end code appears once Pump has handled it.
  EXPECT_EQ(windows.boxes, (std::vector<std::wstring>{L"Corvane - Unrecoverable error: Corvane has failed to allocate "
                                                      L"extra memory and will now close."}));
  Pump();
  EXPECT_EQ(windows.endCodes, (std::vector<int>{1}));
  EXPECT_EQ(app.ExitInstance(), 1);
}

TEST(ServerStatusText, ShowsTheTimesAboveZeroThenTheServersState) {
  struct Case {
    Orvex::ServerStatus status;
    std::wstring text;
  };
  // Times have five significant digits and lose their trailing zeros but not the decimal point, so
  // 12 becomes "12." and 100000 becomes "1.e+05". A time of zero is left out together with its
  // sentence. In the fourth case both flags are set, and the failure to start wins over waiting.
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
  // The limits themselves are still enough: exactly 1073741824 and 536870912 bytes are not low,
  // while one byte less of either is. Plenty of one kind does not make up for the other, as the
  // last two cases show.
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
  // When no memory reading is available, memory counts as low.
  EXPECT_TRUE(Orvex::IsMemoryLow(std::nullopt));
}

}  // namespace
