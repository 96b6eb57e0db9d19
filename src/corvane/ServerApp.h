#pragma once
// The renderer program's application object: start-up, the main thread's message handlers,
// the menu commands it owns, the render thread's listeners, the server thread's host, the
// start-up pictures it keeps, and shut-down. Its windows, when it has them, are reached only
// through AppWindows.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/AppWindows.h"
#include "corvane/CommandLineOptions.h"
#include "corvane/MenuRadioGroup.h"
#include "corvane/RenderControl.h"
#include "corvane/ServerThread.h"
#include "corvane/StatusReporter.h"
#include "corvane/ThreadMessageQueue.h"
#include "output/canvas/OverlaySet.h"
#include "scene/LocalInterfaceClient.h"

class Image;

namespace Orvex {

class COrvexServerApp final : public LocalInterfaceClient, public ServerHost {
 public:
  using MemoryProbe = std::function<bool()>;
  using RenderThreadMaker = std::function<std::unique_ptr<RenderControl>()>;
  // Builds and shows the windows (null when the main frame could not be made). They must
  // outlive ExitInstance.
  using WindowStart = std::function<AppWindows*()>;
  using MessageSink = std::function<void(AppThreadMessage)>;

  // `memoryLow` is asked at every display update (IsMemoryLow by default).
  explicit COrvexServerApp(MemoryProbe memoryLow = {});
  COrvexServerApp(const COrvexServerApp&) = delete;
  COrvexServerApp& operator=(const COrvexServerApp&) = delete;
  ~COrvexServerApp() override;

  // With the command line parsed once: makes the render thread, applies the options, opens the
  // log, writes the start lines and connects the listeners; then `startWindows` (when given)
  // builds the windows; then prunes the texture cache, starts the render thread, the server
  // thread, and ticks the default filter. False (with the reason logged) when the windows or
  // the server cannot be started.
  bool InitInstance(const CommandLineOptions& options, const RenderThreadMaker& makeRenderThread,
                    const WindowStart& startWindows = {});
  // Without windows: handles thread messages until Quit; returns the exit code.
  int Run();
  // Stops and joins the server and render threads, clears the scene and joins the picture
  // workers; returns the exit code. A thread that does not end within its limit is left
  // running: then the process ends here.
  int ExitInstance();

  // Any thread.
  void Post(AppThreadMessage message);
  // Messages go to `sink` from now on, any already waiting first; back to the application's
  // own queue with an empty sink.
  void SetMessageSink(MessageSink sink);
  // GUI thread: runs the message's handler; false for Quit.
  bool HandleThreadMessage(AppThreadMessage message);

  // Server thread.
  void SubmitChanges(std::unique_ptr<ChangeList> changes) override;
  void PostServerStatus() override;
  void ShowWrongVersion() override;
  // Render or server thread: in no-UI mode, unless an unrecoverable error came first, this
  // instance's caches are cleared; then Quit is posted.
  void OnExitRequest() override;

  // Render-thread listeners (the picture workers report their failures here too).
  void OnUnrecoverableError(std::exception_ptr error);
  void OnProgress(const std::wstring& statusText);
  void OnFullyTraced();

  // Menu commands (GUI thread).
  void OnAlwaysOnTop();
  // 34008 to 34014.
  void OnDiagnosticsMode(std::int32_t id);
  // Ticks the filter item whose table filter the renderer uses, none for any other filter.
  void OnUpdateFilterMenu();
  // 34060 to 34087.
  void OnFilterCommand(std::int32_t id);

  // Start-up of the windows (GUI thread): the stored always-on-top preference, and the two
  // picture workers (a worker started before is let go; ExitInstance joins the current ones).
  bool ReadAlwaysOnTop();
  void StartSplashFetch();
  void StartOverlayFetch();

  // Picture workers: their results, taken by the GUI thread after their messages.
  bool IsSplashShown() const { return splashShown_; }
  const std::optional<std::string>& GetSketchUpVersion() const { return sketchUpVersion_; }
  void StoreSplashImage(std::shared_ptr<Image> image);
  void StoreOverlayImages(const Canvas::OverlaySet& overlay, const std::wstring& lastModified);
  std::wstring ReadOverlayTime() const;
  std::wstring GetOverlayLastModified() const;

  // Main-thread state, for the windows and tests.
  int ExitCode() const { return exitCode_; }
  bool RenderInProgress() const { return renderInProgress_; }
  bool LowMemoryAutosaveWritten() const { return lowMemoryAutosaveWritten_; }
  const std::wstring& StatusBarText() const { return statusBarText_; }
  std::wstring ProgressText() const { return status_.ProgressText(); }
  std::int32_t GetDiagnosticsMode() const { return diagnosticsMode_; }
  bool IsAlwaysOnTop() const { return alwaysOnTop_; }
  bool IsPixelInfoShown() const { return pixelInfoShown_; }
  void SetPixelInfoShown(bool shown) { pixelInfoShown_ = shown; }
  bool IsNoUi() const { return noUi_; }
  // Null before InitInstance and after ExitInstance.
  RenderControl* GetRenderThread() const { return renderThread_.get(); }

 private:
  void ApplyOptions(const CommandLineOptions& options);
  void ConnectListeners();
  void ShowMessageBox(const std::wstring& caption, const std::wstring& text);
  void OnServerStatus();
  void OnProgressText();
  void OnRedraw();
  void OnOverlayReady();
  void OnSplashDone();
  void OnDisplayUpdate();
  void OnRenderBusy();
  void OnRenderIdle();
  void SaveLowMemoryAutosave();
  void PutSplashOnMainCanvas(const Image& splash);

  const MemoryProbe memoryLow_;
  ThreadMessageQueue messages_;
  std::mutex sinkMutex_;
  MessageSink sink_;
  StatusReporter status_;
  // Set before the threads start; the window layer keeps it alive until after ExitInstance.
  AppWindows* windows_ = nullptr;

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

  const MenuRadioGroup filterMenuGroup_;
  const MenuRadioGroup diagnosticsMenuGroup_;
  std::int32_t activeElement_ = 0;
  std::int32_t diagnosticsMode_ = 6;
  bool alwaysOnTop_ = false;
  bool pixelInfoShown_ = false;

  std::atomic<bool> splashShown_{true};
  std::optional<std::string> sketchUpVersion_;
  // Guards the pictures between their worker and the GUI thread.
  mutable std::mutex picturesMutex_;
  std::shared_ptr<Image> splashImage_;
  Canvas::OverlaySet overlayImages_;
  std::wstring overlayLastModified_;
  std::thread splashThread_;
  std::thread overlayThread_;
};

// Logs why and ends the process at once with `exitCode`, leaving every thread and object as
// it is: for a thread that would not end, whose data must not be destroyed under it.
[[noreturn]] void EndProcessWithStuckThread(const char* what, int exitCode);

}  // namespace Orvex
