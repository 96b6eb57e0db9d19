#pragma once
// The application's windows: builds the main frame with its menu, message window and pixel
// info dialog, carries out what the application does to them (AppWindows), serves the view
// pages (ViewHost), and runs the menu commands that the application owns.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
// The library's weak reference needs the standard type traits first.
#include <type_traits>

#include <wx/weakref.h>

#include "corvane/AppWindows.h"
#include "corvane/CommandLineOptions.h"
#include "corvane/ServerApp.h"
#include "corvane/gui/CMainFrame.h"
#include "corvane/gui/CPixelInfoDlg.h"
#include "corvane/gui/MessageWindow.h"
#include "corvane/gui/ViewHost.h"

namespace Orvex {

class WindowShell final : public AppWindows, public ViewHost {
 public:
  // The modal steps, replaceable so that tests never wait in a modal loop.
  struct Dialogs {
    std::function<void(const wxString& caption, const wxString& text)> messageBox;
    std::function<void()> about;
  };

  explicit WindowShell(COrvexServerApp& app);
  ~WindowShell() override;
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // The window part of start-up, in order: the hardware acceleration preference, the frame, the
  // stored always-on-top flag, the menu and caption, the picture workers, the placement, the
  // frame shown (on top when stored so), the hidden message window. Null when the frame could
  // not be made.
  AppWindows* Start(const CommandLineOptions& options);
  // Shut-down: boxes other threads wait for are given up; the frame is minimised.
  void BeginShutdown();
  // Last step of shut-down.
  void DestroyWindows();

  // The exit code the main loop ended with.
  int GetQuitCode() const { return quitCode_; }
  // Instead of ending the library's main loop (tests).
  std::function<void(int)> endLoop;
  Dialogs& GetDialogs() { return dialogs_; }
  CMainFrame* GetFrame() const { return frame_.get(); }
  MessageWindow* GetMessageWindow() const { return messageWindow_.get(); }
  CPixelInfoDlg* GetPixelInfoDialog() const { return pixelInfoDialog_.get(); }

  // AppWindows.
  void SetStatusText(const std::wstring& text) override;
  void RedrawMainView() override;
  void SetMainViewInteractive(bool interactive) override;
  void UpdateMessageWindow() override;
  void CheckMenuItem(std::int32_t id, bool checked) override;
  void SetAlwaysOnTop(bool onTop) override;
  void EndMainLoop(int exitCode) override;
  void ShowMessageBox(const std::wstring& caption, const std::wstring& text) override;

  // ViewHost.
  std::int32_t GetDiagnosticsMode() const override { return app_.GetDiagnosticsMode(); }
  bool IsPixelInfoShown() const override { return app_.IsPixelInfoShown(); }
  std::wstring GetOverlayLastModified() const override { return app_.GetOverlayLastModified(); }
  RegionRenderer* GetRegionRenderer() override;
  std::pair<std::uint32_t, std::uint32_t> GetTextureTileCounts() const override;
  void ReportPixelUnderMouse(std::int32_t x, std::int32_t y, std::uint32_t colour) override;
  void ReportMouseOutOfImage() override;
  void PostRedraw() override { app_.Post(AppThreadMessage::Redraw); }
  void OpenHelp() override;
  void OpenProductWebPage() override;

  // Menu commands.
  void OnPixelInfo();
  void OnMessageWindow();

 private:
  // What a box shown for another thread shares with it.
  struct PendingBoxes {
    std::mutex mutex;
    std::condition_variable closed;
    bool ending = false;
  };

  void BindCommands();

  COrvexServerApp& app_;
  Dialogs dialogs_;
  const std::shared_ptr<PendingBoxes> pendingBoxes_ = std::make_shared<PendingBoxes>();
  wxWeakRef<CMainFrame> frame_;
  wxWeakRef<MessageWindow> messageWindow_;
  wxWeakRef<CPixelInfoDlg> pixelInfoDialog_;
  int quitCode_ = 0;
  bool messageWindowPlaced_ = false;
};

}  // namespace Orvex
