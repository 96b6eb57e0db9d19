/*
 * Runs the application between a server thread, which submits change lists, and a render thread,
 * which draws them. Events from those threads and from the picture workers become messages through
 * Post, and HandleThreadMessage acts on them one at a time, fed either by Run's queue or by a
 * message sink. One mutex guards the render thread pointer against the server thread, another the
 * fetched pictures, a third the sink. InitInstance comes first, and ExitInstance takes the threads
 * down in a fixed order.
 */
#include "corvane/ServerApp.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

#include "corvane/AppFolders.h"
#include "corvane/BuildIdentifier.h"
#include "corvane/CacheFolders.h"
#include "corvane/MemoryLow.h"
#include "corvane/ServerStatusText.h"
#include "foundation/GlobalOptions.h"
#include "foundation/LogLines.h"
#include "foundation/Logstream.h"
#include "foundation/SampleCounters.h"
#include "foundation/StringConversions.h"
#include "foundation/SystemInformation.h"
#include "framebuffer/FilterTable.h"
#include "maps/MapLayerOperations.h"
#include "corvane/MenuResource.h"
#include "corvane/RegistrySettings.h"
#include "corvane/StartupPictures.h"
#include "output/Image.h"
#include "output/canvas/MainCanvas.h"
#include "platform/PowerRequest.h"
#include "renderer/RegionRenderer.h"
#include "scene/ChangeList.h"
#include "scene/RenderSettings.h"
#include "scene/RenderSideHandshake.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace Orvex {
namespace {

// EndProcessWithStuckThread names 10 seconds in its log text, so the two have to change together.
constexpr auto ServerJoinLimit = std::chrono::seconds(10);
constexpr std::int32_t DiagnosticsNoneMode = 6;
// The Mitchell filter of width 1.8, which the renderer starts with.
constexpr std::int32_t DefaultFilterCommand = 34083;
const wchar_t* const AlwaysOnTopValue = L"CVAlwaysOnTop";

const char* const UnrecoverableErrorText = "Corvane has encountered an unrecoverable error and will now close.";
const char* const OutOfMemoryText = "Corvane has failed to allocate extra memory and will now close.";
// Starts with a space because it is appended to one of the two error texts above.
const char* const AutosaveSentence =
    " A recent version of the rendered image has been saved automatically and will open the next time Corvane is "
    "started.";
const char* const WrongVersionText =
    "The host plugin you are using has the wrong version number.\r\n\r\nPlease check that the host plugin and the "
    "Corvane application are from the same release.";

MenuRadioGroup FilterGroup() {
  MenuRadioGroup group;
  for (std::int32_t id = MenuCommand::FilterFirst; id <= MenuCommand::FilterLast; ++id) group.ids.push_back(id);
  return group;
}

MenuRadioGroup DiagnosticsGroup() {
  MenuRadioGroup group{{MenuCommand::DiagnosticsNone}};
  // DiagnosticsNone already heads the group, so the loop stops short of it and does not add it
  // twice.
  for (std::int32_t id = MenuCommand::DiagnosticsFirst; id < MenuCommand::DiagnosticsNone; ++id)
    group.ids.push_back(id);
  return group;
}

// The picture workers' view of the application.
class PicturesHost final : public StartupPicturesHost {
 public:
  explicit PicturesHost(COrvexServerApp& app) : app_(app) {}
  bool IsSplashShown() const override { return app_.IsSplashShown(); }
  const std::optional<std::string>& GetSketchUpVersion() const override { return app_.GetSketchUpVersion(); }
  void StoreSplashImage(std::shared_ptr<Image> image) override { app_.StoreSplashImage(std::move(image)); }
  void StoreOverlayImages(const Canvas::OverlaySet& overlay, const std::wstring& lastModified) override {
    app_.StoreOverlayImages(overlay, lastModified);
  }
  std::wstring ReadOverlayTime() const override { return app_.ReadOverlayTime(); }
  void Post(AppThreadMessage message) override { app_.Post(message); }
  void OnUnrecoverableError(std::exception_ptr error) override { app_.OnUnrecoverableError(std::move(error)); }

 private:
  COrvexServerApp& app_;
};

}  // namespace

// _Exit runs no destructors or exit handlers, which could wait for the stuck thread or destroy
// data it still uses. The log is therefore flushed by hand first.
void EndProcessWithStuckThread(const char* what, int exitCode) {
  Logstream& log = GetLogstream();
  log << "The " << what << " did not end within 10 seconds; ending the process" << std::endl;
  log.flush();
  std::_Exit(exitCode);
}

// An empty probe is replaced by IsMemoryLow, so memoryLow_ can be called later without a test.
COrvexServerApp::COrvexServerApp(MemoryProbe memoryLow)
    : memoryLow_(memoryLow ? std::move(memoryLow) : MemoryProbe([] { return IsMemoryLow(); })),
      filterMenuGroup_(FilterGroup()),
      diagnosticsMenuGroup_(DiagnosticsGroup()) {}

COrvexServerApp::~COrvexServerApp() {
  // Listeners first: none may run into a half-destroyed application.
  while (!listenerConnections_.empty()) listenerConnections_.pop_back();
  // Only when ExitInstance did not run: a worker still fetching must not outlive its host.
  for (std::thread* worker : {&overlayThread_, &splashThread_})
    if (worker->joinable()) worker->join();
}

// The order matters: options are applied before the render loop starts, listeners are connected
// before Start so that no event is missed, and the server comes last because it submits work to
// the render thread. When the server fails to start, the render thread is already running, and
// ending it is left to ExitInstance.
bool COrvexServerApp::InitInstance(const CommandLineOptions& options, const RenderThreadMaker& makeRenderThread,
                                   const WindowStart& startWindows) {
  {
    // Made outside the lock, so that only the change of the pointer, which SubmitChanges reads on
    // the server thread, is guarded.
    std::unique_ptr<RenderControl> made = makeRenderThread();
    const std::lock_guard lock(renderThreadMutex_);
    renderThread_ = std::move(made);
  }
  ApplyOptions(options);

  Logstream& log = GetLogstream();
  log.OpenFile(LogFilePath(InstanceName()));
  LogTimestamp(log) << "Initializing Corvane" << std::endl;
  log << "Revision: " << BuildIdentifier.data() << std::endl;
  log << "Commandline parameters:" << std::endl;
  log << options.commandLineText;
  LogSystemInformation();

  ConnectListeners();
  // An empty startWindows means a run without windows: windows_ stays null, and the later uses of
  // it test for that.
  if (startWindows) {
    windows_ = startWindows();
    if (windows_ == nullptr) {
      log << "Cannot create the main window" << std::endl;
      return false;
    }
  }
  CleanTextureCache(InstanceName(), true);
  renderThread_->Start();

  serverThread_ = std::make_unique<ServerThread>(*this, *this, status_, InstanceName(), noUi_);
  try {
    serverThread_->Start();
  } catch (const std::exception& error) {
    log << "Cannot start the server: " << error.what() << std::endl;
    return false;
  }
  if (windows_) filterMenuGroup_.Check(*windows_, DefaultFilterCommand);
  return true;
}

void COrvexServerApp::ApplyOptions(const CommandLineOptions& options) {
  // Zero leaves the render side's own limit untouched.
  if (options.sampleMemory != 0) renderThread_->SetSampleMemoryLimit(options.sampleMemory);
  if (options.logSamples) {
    renderThread_->SetLogSamples(true);
    EnableSampleCounting(true);
    ResetWorkerSampleCounters();
  }
  ApplyGlobalOptions(options);
  SetTextureCacheFolder(TextureCacheFolder(InstanceName()));
  noUi_ = options.noUi;
  // Without the window only the low-memory autosave reads the colours between display updates.
  if (RegionRenderer* const renderer = renderThread_->GetRegionRenderer(); noUi_ && renderer != nullptr)
    renderer->SetColourReaders(memoryLow_);
  sketchUpVersion_ = options.sketchUpVersion;
}

// These listeners run on the render thread. Display update, render started and render finished
// only post a message; the other four do some work on the render thread itself, so what they touch
// must allow for that.
void COrvexServerApp::ConnectListeners() {
  RenderListeners listeners;
  listeners.displayUpdate = [this] { Post(AppThreadMessage::DisplayUpdate); };
  listeners.error = [this](std::exception_ptr error) { OnUnrecoverableError(std::move(error)); };
  listeners.statusText = [this](const std::wstring& text) { OnProgress(text); };
  listeners.fullyTraced = [this] { OnFullyTraced(); };
  listeners.renderStarted = [this] { Post(AppThreadMessage::RenderBusy); };
  listeners.renderFinished = [this] { Post(AppThreadMessage::RenderIdle); };
  listeners.loopEnded = [this] { OnExitRequest(); };
  listenerConnections_ = renderThread_->Connect(listeners);
}

// Loops until Quit, the one message for which HandleThreadMessage gives false. The exit code is
// read only then, so the 1 that an unrecoverable error sets before posting Quit is what gets
// returned.
int COrvexServerApp::Run() {
  while (HandleThreadMessage(messages_.Take())) {
  }
  return exitCode_;
}

// Callable from any thread. The sink runs on the posting thread with sinkMutex_ held, so it should
// only pass the message on: handling it there would do the application thread's work on the wrong
// thread, and several handlers post again.
void COrvexServerApp::Post(AppThreadMessage message) {
  const std::lock_guard lock(sinkMutex_);
  if (sink_)
    sink_(message);
  else
    messages_.Post(message);
}

// Messages that were queued before there was a sink are handed over under the same lock, so that
// one posted meanwhile cannot overtake them. An empty sink sends later messages back to the queue.
void COrvexServerApp::SetMessageSink(MessageSink sink) {
  const std::lock_guard lock(sinkMutex_);
  sink_ = std::move(sink);
  if (!sink_) return;
  while (const std::optional<AppThreadMessage> waiting = messages_.TryTake()) sink_(*waiting);
}

bool COrvexServerApp::HandleThreadMessage(AppThreadMessage message) {
  switch (message) {
    case AppThreadMessage::Quit:
      // With windows, their main loop has to be ended and given the exit code; without them, the
      // false returned below ends Run.
      if (windows_) windows_->EndMainLoop(exitCode_);
      return false;
    case AppThreadMessage::ServerStatus:
      OnServerStatus();
      break;
    case AppThreadMessage::ProgressText:
      OnProgressText();
      break;
    case AppThreadMessage::Redraw:
      OnRedraw();
      break;
    case AppThreadMessage::OverlayReady:
      OnOverlayReady();
      break;
    case AppThreadMessage::SplashDone:
      OnSplashDone();
      break;
    case AppThreadMessage::DisplayUpdate:
      OnDisplayUpdate();
      break;
    case AppThreadMessage::RenderBusy:
      OnRenderBusy();
      break;
    case AppThreadMessage::RenderIdle:
      OnRenderIdle();
      break;
  }
  return true;
}

// The waits on both sides are ended first, so that neither thread hangs on the other. Then the
// render thread is joined and dropped, then the server thread, and only after that is the global
// scene cleared, when neither can still be using it.
int COrvexServerApp::ExitInstance() {
  exiting_ = true;
  // Ends the server's waits for a client, for input and for the render side.
  if (serverThread_) serverThread_->Stop();
  SignalRenderSide();

  if (renderThread_) {
    renderThread_->RequestExit();
    if (!renderThread_->Join()) EndProcessWithStuckThread("render thread", exitCode_);
    while (!listenerConnections_.empty()) listenerConnections_.pop_back();
    // The server thread may still be running here; with the lock held, its SubmitChanges finds
    // either a live render thread or null.
    const std::lock_guard lock(renderThreadMutex_);
    renderThread_.reset();
  }
  if (serverThread_) {
    if (!serverThread_->Join(ServerJoinLimit)) EndProcessWithStuckThread("server thread", exitCode_);
    serverThread_.reset();
  }
  GetGlobalScene().Clear();
  for (std::thread* worker : {&overlayThread_, &splashThread_})
    if (worker->joinable()) worker->join();
  return exitCode_;
}

// Runs on the server thread. Changes that arrive after ExitInstance has dropped the render thread
// are simply destroyed with their pointer.
void COrvexServerApp::SubmitChanges(std::unique_ptr<ChangeList> changes) {
  const std::lock_guard lock(renderThreadMutex_);
  if (renderThread_) renderThread_->SubmitChanges(std::move(changes));
}

void COrvexServerApp::PostServerStatus() { Post(AppThreadMessage::ServerStatus); }

void COrvexServerApp::ShowWrongVersion() { ShowMessageBox(L"Corvane version error", ToWideString(WrongVersionText)); }

// The log keeps what the user read, also when there is no window to show it.
void COrvexServerApp::ShowMessageBox(const std::wstring& caption, const std::wstring& text) {
  GetLogstream() << ToUtf8(caption) << ": " << ToUtf8(text) << std::endl;
  if (windows_) windows_->ShowMessageBox(caption, text);
}

// The instance's caches are cleared only when a run without the user interface ends normally;
// after an unrecoverable error they stay.
void COrvexServerApp::OnExitRequest() {
  if (noUi_ && !unrecoverableError_) {
    CleanTextureCache(InstanceName(), false);
    ClearVintroCache(InstanceName());
  }
  Post(AppThreadMessage::Quit);
}

// Runs on the thread that failed, be it the render thread or a picture worker, and ends in the
// same Quit message as a normal exit.
void COrvexServerApp::OnUnrecoverableError(std::exception_ptr error) {
  Logstream& log = GetLogstream();
  log << "Unrecoverable error:" << std::endl;
  std::string message = UnrecoverableErrorText;
  try {
    // Rethrowing gives access to the type behind the pointer. The order of the handlers counts: an
    // exception can be both a boost::exception and a std::exception, and the boost diagnostics say
    // more, while bad_alloc has to precede its base std::exception to get its own message.
    std::rethrow_exception(error);
  } catch (const boost::exception& failure) {
    log << boost::diagnostic_information(failure) << std::endl;
  } catch (const std::bad_alloc&) {
    log << "Out of memory" << std::endl;
    message = OutOfMemoryText;
  } catch (const std::exception& failure) {
    log << "Unknown error" << std::endl << failure.what() << std::endl;
  } catch (...) {
    log << "Unknown error" << std::endl;
  }
  if (lowMemoryAutosaveWritten_) message += AutosaveSentence;
  ShowMessageBox(L"Corvane - Unrecoverable error", ToWideString(message));
  // Both members are set before OnExitRequest, which reads the flag to decide about the caches and
  // posts the Quit that leads to the exit code being read.
  unrecoverableError_ = true;
  exitCode_ = 1;
  OnExitRequest();
}

// The text waits in status_ until OnProgressText fetches it on the application thread; status_
// also decides whether this text needs a message at all.
void COrvexServerApp::OnProgress(const std::wstring& statusText) {
  if (status_.OnProgress(statusText, renderThread_->ProgressPercent())) Post(AppThreadMessage::ProgressText);
}

// The text is built from the state at the time of handling, not from anything in the message, so a
// repeated or late message still shows current figures. Without a render thread the two times keep
// their defaults.
void COrvexServerApp::OnServerStatus() {
  ServerStatus status;
  if (renderThread_) {
    status.lastRenderSeconds = renderThread_->LastRenderSeconds();
    status.giTreeSeconds = renderThread_->GITreeSeconds();
  }
  status.serverStartFailed = status_.ServerStartFailed();
  status.waitingForClient = serverThread_ && serverThread_->WaitingForClient();
  statusBarText_ = ServerStatusText(status);
  if (windows_) windows_->SetStatusText(statusBarText_);
}

void COrvexServerApp::OnProgressText() {
  // Between renders, while nobody is connected, the render thread's texts ("Loading scene...")
  // would hide that the server waits, whichever of the two threads spoke last.
  if (!renderInProgress_ && serverThread_ && serverThread_->WaitingForClient()) {
    OnServerStatus();
    return;
  }
  if (windows_) windows_->SetStatusText(status_.ProgressText());
}

void COrvexServerApp::OnRedraw() {
  if (windows_) windows_->RedrawMainView();
}

void COrvexServerApp::OnOverlayReady() {
  const std::shared_ptr<Canvas::CanvasBase> canvas = Canvas::GetMainCanvas();
  if (!canvas) return;
  {
    // A worker may be storing a new set at this moment, so the lock is held until the canvas has
    // been given this one.
    const std::lock_guard lock(picturesMutex_);
    canvas->SetOverlay(overlayImages_);
  }
  Post(AppThreadMessage::Redraw);
}

void COrvexServerApp::OnSplashDone() {
  // The first display update clears splashShown_, so a picture that arrives after it is not shown.
  if (!splashShown_) return;
  if (windows_) windows_->SetMainViewInteractive(false);
  std::shared_ptr<Image> splash;
  {
    const std::lock_guard lock(picturesMutex_);
    // Copying the shared pointer keeps the picture alive, so the lock need not be held while its
    // pixels are converted.
    splash = splashImage_;
  }
  if (splash) PutSplashOnMainCanvas(*splash);
  Post(AppThreadMessage::Redraw);
}

void COrvexServerApp::PutSplashOnMainCanvas(const Image& splash) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(splash.GetPixels().size());
  for (const Colour& colour : splash.GetPixels()) pixels.push_back(colour.ToARGB());
  // A render that has drawn keeps its image: the picture can arrive after a small render drew.
  if (const std::shared_ptr<Canvas::CanvasBase> canvas = Canvas::GetMainCanvas())
    canvas->SetStartupImage(pixels, Pixel::Region(0, 0, splash.GetWidth(), splash.GetHeight()));
}

void COrvexServerApp::OnDisplayUpdate() {
  if (windows_) windows_->UpdateMessageWindow();
  SaveLowMemoryAutosave();
  // Cleared with or without windows, because OnSplashDone relies on it to drop a late picture.
  splashShown_ = false;
  if (windows_) {
    windows_->SetMainViewInteractive(true);
    Post(AppThreadMessage::Redraw);
  }
}

void COrvexServerApp::SaveLowMemoryAutosave() {
  // Memory is probed anew at each display update. While it stays low, the same path is used each
  // time, kept apart from the "Last render" autosave by its empty name.
  if (!memoryLow_() || !renderThread_) return;
  renderThread_->SaveFramebuffer(AutosavePath(InstanceName(), L""), true);
  lowMemoryAutosaveWritten_ = true;
}

// Paired with OnRenderIdle: between the two the system is kept awake, and OnProgressText lets the
// render thread's texts through even while the server waits for a client.
void COrvexServerApp::OnRenderBusy() {
  renderInProgress_ = true;
  platform::KeepSystemAwake(true);
}

void COrvexServerApp::OnRenderIdle() {
  renderInProgress_ = false;
  platform::KeepSystemAwake(false);
  if (!noUi_) {
    if (windows_) windows_->UpdateMessageWindow();
    if (renderThread_) renderThread_->SaveFramebuffer(AutosavePath(InstanceName(), L"Last render"), true);
  }
  // The render came through, so its low-memory copy is removed. Passing an error code keeps a
  // failed removal from throwing, and resetting the flag keeps a later error message from
  // promising that file.
  if (lowMemoryAutosaveWritten_) {
    std::error_code ignored;
    std::filesystem::remove(NativePath(AutosavePath(InstanceName(), L"")), ignored);
    lowMemoryAutosaveWritten_ = false;
  }
  // Replaces the last progress text with the server status, which now includes the time of the
  // render just finished.
  OnServerStatus();
}

void COrvexServerApp::OnFullyTraced() {
  // Tiled updates show only the tiles traced so far; the finished image goes up whole.
  if (!noUi_ && GetRenderSettings().GetTiledUpdate()) renderThread_->PushToCanvas(DiagnosticsNoneMode);
}

void COrvexServerApp::OnAlwaysOnTop() {
  alwaysOnTop_ = !alwaysOnTop_;
  if (windows_) {
    windows_->CheckMenuItem(MenuCommand::AlwaysOnTop, alwaysOnTop_);
    windows_->SetAlwaysOnTop(alwaysOnTop_);
  }
  // Stored with or without windows. ReadRegistryFlag takes only the number 1 as true, so the state
  // is written as exactly 1 or 0.
  WriteRegistryFlag(AlwaysOnTopValue, alwaysOnTop_ ? 1 : 0);
}

// On a first run the read itself creates the value as 0, so the window starts without staying on
// top.
bool COrvexServerApp::ReadAlwaysOnTop() {
  alwaysOnTop_ = ReadRegistryFlag(AlwaysOnTopValue);
  return alwaysOnTop_;
}

void COrvexServerApp::OnDiagnosticsMode(std::int32_t id) {
  if (windows_) diagnosticsMenuGroup_.Check(*windows_, id);
  // Menu ids and modes run in step: DiagnosticsFirst gives mode 0, the id after it mode 1.
  diagnosticsMode_ = id - MenuCommand::DiagnosticsFirst;
  if (renderThread_) renderThread_->SetActiveElement(diagnosticsMode_, activeElement_);
  Post(AppThreadMessage::Redraw);
}

void COrvexServerApp::OnUpdateFilterMenu() {
  if (!windows_ || !renderThread_) return;
  const std::shared_ptr<const Filter> current = renderThread_->GetFilter();
  filterMenuGroup_.UncheckAll(*windows_);
  // Compares pointers, not filter settings: an entry is ticked only when the render thread holds
  // that very object from the table. A filter from elsewhere leaves the whole group unticked.
  for (const auto& [id, filter] : GetFilterTable())
    if (filter == current) filterMenuGroup_.Check(*windows_, static_cast<std::int32_t>(id));
}

// An id that is not in the table is ignored. The tick is not moved here; OnUpdateFilterMenu
// derives it from the filter the render thread reports.
void COrvexServerApp::OnFilterCommand(std::int32_t id) {
  const FilterTable& table = GetFilterTable();
  const auto entry = table.find(static_cast<unsigned>(id));
  if (entry != table.end() && renderThread_) renderThread_->SetFilter(entry->second);
}

void COrvexServerApp::StartSplashFetch() {
  if (splashThread_.joinable()) splashThread_.detach();
  // The address is read on the calling thread and captured by value, so the worker has its own
  // copy. The host adapter lives on the worker's stack for the length of the fetch.
  splashThread_ = std::thread([this, address = ToUtf8(ReadRegistryString(SplashAddressSetting))] {
    PicturesHost host(*this);
    FetchSplashImage(host, address);
  });
}

void COrvexServerApp::StartOverlayFetch() {
  if (overlayThread_.joinable()) overlayThread_.detach();
  overlayThread_ = std::thread([this, address = ToUtf8(ReadRegistryString(OverlayAddressSetting))] {
    PicturesHost host(*this);
    FetchOverlayImages(host, address);
  });
}

std::wstring COrvexServerApp::ReadOverlayTime() const { return ReadRegistryString(L"overlayTime"); }

void COrvexServerApp::StoreSplashImage(std::shared_ptr<Image> image) {
  const std::lock_guard lock(picturesMutex_);
  splashImage_ = std::move(image);
}

// The pictures and their modification time come from one fetch and are replaced together under the
// lock.
void COrvexServerApp::StoreOverlayImages(const Canvas::OverlaySet& overlay, const std::wstring& lastModified) {
  const std::lock_guard lock(picturesMutex_);
  overlayImages_ = overlay;
  overlayLastModified_ = lastModified;
}

// Returns a copy, made before the lock is released, so a worker storing a new time cannot change
// it under the caller.
std::wstring COrvexServerApp::GetOverlayLastModified() const {
  const std::lock_guard lock(picturesMutex_);
  return overlayLastModified_;
}

}  // namespace Orvex
