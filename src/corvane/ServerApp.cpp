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
#include "maps/MapLayerOperations.h"
#include "scene/ChangeList.h"
#include "scene/RenderSideHandshake.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace Orvex {
namespace {

constexpr auto ServerJoinLimit = std::chrono::seconds(10);

const char* const UnrecoverableErrorText = "Corvane has encountered an unrecoverable error and will now close.";
const char* const OutOfMemoryText = "Corvane has failed to allocate extra memory and will now close.";
const char* const AutosaveSentence =
    " A recent version of the rendered image has been saved automatically and will open the next time Corvane is "
    "started.";
const char* const WrongVersionText =
    "The host plugin you are using has the wrong version number.\r\n\r\nPlease check that the host plugin and the "
    "Corvane application are from the same release.";

// No window shows message boxes here: the log keeps what the user would have read.
void ShowMessageBox(const std::string& caption, const std::string& text) {
  GetLogstream() << caption << ": " << text << std::endl;
}

}  // namespace

void EndProcessWithStuckThread(const char* what, int exitCode) {
  Logstream& log = GetLogstream();
  log << "The " << what << " did not end within 10 seconds; ending the process" << std::endl;
  log.flush();
  std::_Exit(exitCode);
}

COrvexServerApp::COrvexServerApp(MemoryProbe memoryLow)
    : memoryLow_(memoryLow ? std::move(memoryLow) : MemoryProbe([] { return IsMemoryLow(); })) {}

COrvexServerApp::~COrvexServerApp() {
  // Listeners first: none may run into a half-destroyed application.
  while (!listenerConnections_.empty()) listenerConnections_.pop_back();
}

bool COrvexServerApp::InitInstance(const CommandLineOptions& options, const RenderThreadMaker& makeRenderThread) {
  {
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
  CleanTextureCache(InstanceName(), true);
  renderThread_->Start();

  serverThread_ = std::make_unique<ServerThread>(*this, *this, status_, InstanceName(), noUi_);
  try {
    serverThread_->Start();
  } catch (const std::exception& error) {
    log << "Cannot start the server: " << error.what() << std::endl;
    return false;
  }
  return true;
}

void COrvexServerApp::ApplyOptions(const CommandLineOptions& options) {
  if (options.sampleMemory != 0) renderThread_->SetSampleMemoryLimit(options.sampleMemory);
  if (options.logSamples) {
    renderThread_->SetLogSamples(true);
    EnableSampleCounting(true);
    ResetWorkerSampleCounters();
  }
  ApplyGlobalOptions(options);
  SetTextureCacheFolder(TextureCacheFolder(InstanceName()));
  noUi_ = options.noUi;
}

void COrvexServerApp::ConnectListeners() {
  RenderListeners listeners;
  listeners.displayUpdate = [this] { Post(AppThreadMessage::DisplayUpdate); };
  listeners.error = [this](std::exception_ptr error) { OnUnrecoverableError(std::move(error)); };
  listeners.statusText = [this](const std::wstring& text) { OnProgress(text); };
  // Nothing is pushed to a canvas: this program shows none.
  listeners.fullyTraced = [] {};
  listeners.renderStarted = [this] { Post(AppThreadMessage::RenderBusy); };
  listeners.renderFinished = [this] { Post(AppThreadMessage::RenderIdle); };
  listeners.loopEnded = [this] { OnExitRequest(); };
  listenerConnections_ = renderThread_->Connect(listeners);
}

int COrvexServerApp::Run() {
  while (Handle(messages_.Take())) {
  }
  return exitCode_;
}

bool COrvexServerApp::Handle(AppThreadMessage message) {
  switch (message) {
    case AppThreadMessage::Quit:
      return false;
    case AppThreadMessage::ServerStatus:
      OnServerStatus();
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
    default:
      // Progress text, redraws and pictures only concern windows.
      break;
  }
  return true;
}

int COrvexServerApp::ExitInstance() {
  exiting_ = true;
  // Ends the server's waits for a client, for input and for the render side.
  if (serverThread_) serverThread_->Stop();
  SignalRenderSide();

  if (renderThread_) {
    renderThread_->RequestExit();
    if (!renderThread_->Join()) EndProcessWithStuckThread("render thread", exitCode_);
    while (!listenerConnections_.empty()) listenerConnections_.pop_back();
    const std::lock_guard lock(renderThreadMutex_);
    renderThread_.reset();
  }
  if (serverThread_) {
    if (!serverThread_->Join(ServerJoinLimit)) EndProcessWithStuckThread("server thread", exitCode_);
    serverThread_.reset();
  }
  GetGlobalScene().Clear();
  return exitCode_;
}

void COrvexServerApp::SubmitChanges(std::unique_ptr<ChangeList> changes) {
  const std::lock_guard lock(renderThreadMutex_);
  if (renderThread_) renderThread_->SubmitChanges(std::move(changes));
}

void COrvexServerApp::PostServerStatus() { Post(AppThreadMessage::ServerStatus); }

void COrvexServerApp::ShowWrongVersion() { ShowMessageBox("Corvane version error", WrongVersionText); }

void COrvexServerApp::OnExitRequest() {
  if (noUi_ && !unrecoverableError_) {
    CleanTextureCache(InstanceName(), false);
    ClearVintroCache(InstanceName());
  }
  Post(AppThreadMessage::Quit);
}

void COrvexServerApp::OnUnrecoverableError(std::exception_ptr error) {
  Logstream& log = GetLogstream();
  log << "Unrecoverable error:" << std::endl;
  std::string message = UnrecoverableErrorText;
  try {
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
  ShowMessageBox("Corvane - Unrecoverable error", message);
  unrecoverableError_ = true;
  exitCode_ = 1;
  OnExitRequest();
}

void COrvexServerApp::OnProgress(const std::wstring& statusText) {
  if (status_.OnProgress(statusText, renderThread_->ProgressPercent())) Post(AppThreadMessage::ProgressText);
}

void COrvexServerApp::OnServerStatus() {
  ServerStatus status;
  if (renderThread_) {
    status.lastRenderSeconds = renderThread_->LastRenderSeconds();
    status.giTreeSeconds = renderThread_->GITreeSeconds();
  }
  status.serverStartFailed = status_.ServerStartFailed();
  status.waitingForClient = serverThread_ && serverThread_->WaitingForClient();
  statusBarText_ = ServerStatusText(status);
}

void COrvexServerApp::OnDisplayUpdate() { SaveLowMemoryAutosave(); }

void COrvexServerApp::SaveLowMemoryAutosave() {
  if (!memoryLow_() || !renderThread_) return;
  renderThread_->SaveFramebuffer(AutosavePath(InstanceName(), L""), true);
  lowMemoryAutosaveWritten_ = true;
}

void COrvexServerApp::OnRenderBusy() { renderInProgress_ = true; }

void COrvexServerApp::OnRenderIdle() {
  renderInProgress_ = false;
  if (!noUi_ && renderThread_) renderThread_->SaveFramebuffer(AutosavePath(InstanceName(), L"Last render"), true);
  if (lowMemoryAutosaveWritten_) {
    std::error_code ignored;
    std::filesystem::remove(NativePath(AutosavePath(InstanceName(), L"")), ignored);
    lowMemoryAutosaveWritten_ = false;
  }
  OnServerStatus();
}

}  // namespace Orvex
