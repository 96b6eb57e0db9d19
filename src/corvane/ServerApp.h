#pragma once
// The renderer program's application object: start-up, the main thread's message loop and its
// handlers, the render thread's listeners, the server thread's host, and shut-down.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/CommandLineOptions.h"
#include "corvane/RenderControl.h"
#include "corvane/ServerThread.h"
#include "corvane/StatusReporter.h"
#include "corvane/ThreadMessageQueue.h"
#include "scene/LocalInterfaceClient.h"

namespace Orvex {

class COrvexServerApp final : public LocalInterfaceClient, public ServerHost {
 public:
  using MemoryProbe = std::function<bool()>;
  using RenderThreadMaker = std::function<std::unique_ptr<RenderControl>()>;

  // `memoryLow` is asked at every display update (IsMemoryLow by default).
  explicit COrvexServerApp(MemoryProbe memoryLow = {});
  COrvexServerApp(const COrvexServerApp&) = delete;
  COrvexServerApp& operator=(const COrvexServerApp&) = delete;
  ~COrvexServerApp() override;

  // With the command line parsed once: makes the render thread, applies the options, opens the
  // log, writes the start lines, connects the listeners, prunes the texture cache, starts the
  // render thread and then the server thread. False (with the reason logged) when the server
  // cannot be started.
  bool InitInstance(const CommandLineOptions& options, const RenderThreadMaker& makeRenderThread);
  // Handles thread messages until Quit; returns the exit code.
  int Run();
  // Stops and joins the server and render threads and clears the scene; returns the exit code.
  // A thread that does not end within its limit is left running: then the process ends here.
  int ExitInstance();

  // Any thread.
  void Post(AppThreadMessage message) { messages_.Post(message); }

  // Server thread.
  void SubmitChanges(std::unique_ptr<ChangeList> changes) override;
  void PostServerStatus() override;
  void ShowWrongVersion() override;
  // Render or server thread: in no-UI mode, unless an unrecoverable error came first, this
  // instance's caches are cleared; then Quit is posted.
  void OnExitRequest() override;

  // Render-thread listeners.
  void OnUnrecoverableError(std::exception_ptr error);
  void OnProgress(const std::wstring& statusText);

  // Main-thread state, for the status bar and tests.
  int ExitCode() const { return exitCode_; }
  bool RenderInProgress() const { return renderInProgress_; }
  bool LowMemoryAutosaveWritten() const { return lowMemoryAutosaveWritten_; }
  const std::wstring& StatusBarText() const { return statusBarText_; }

 private:
  void ApplyOptions(const CommandLineOptions& options);
  void ConnectListeners();
  // False for Quit.
  bool Handle(AppThreadMessage message);
  void OnServerStatus();
  void OnDisplayUpdate();
  void OnRenderBusy();
  void OnRenderIdle();
  void SaveLowMemoryAutosave();

  const MemoryProbe memoryLow_;
  ThreadMessageQueue messages_;
  StatusReporter status_;

  // Guards renderThread_ against its release while the server thread hands over changes.
  std::mutex renderThreadMutex_;
  std::unique_ptr<RenderControl> renderThread_;
  std::vector<boost::signals2::scoped_connection> listenerConnections_;
  std::unique_ptr<ServerThread> serverThread_;

  std::atomic<bool> noUi_{false};
  std::atomic<bool> exiting_{false};
  std::atomic<bool> unrecoverableError_{false};
  std::atomic<bool> lowMemoryAutosaveWritten_{false};
  std::atomic<int> exitCode_{0};
  bool renderInProgress_ = false;
  std::wstring statusBarText_;
};

// Logs why and ends the process at once with `exitCode`, leaving every thread and object as
// it is: for a thread that would not end, whose data must not be destroyed under it.
[[noreturn]] void EndProcessWithStuckThread(const char* what, int exitCode);

}  // namespace Orvex
