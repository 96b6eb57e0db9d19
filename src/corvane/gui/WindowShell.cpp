/*
 * Creates the program's windows and links them to the application object: menu commands go out to
 * it, and its requests come back as calls on the windows. The windows belong to wxWidgets and are
 * held by weak references, so methods test for null before they use one. Start has to run first,
 * since it makes the frame that the menu, the bindings and the placing of tool windows rely on.
 * ShowMessageBox also serves other threads, through a PendingBoxes state that BeginShutdown uses
 * to release them.
 */
#include "corvane/gui/WindowShell.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "corvane/HardwareAcceleration.h"
#include "corvane/MenuResource.h"
#include "corvane/PixelReport.h"
#include "corvane/ProgramFiles.h"
#include "corvane/gui/CAboutDlg.h"
#include "corvane/gui/CViewSelector.h"
#include "corvane/gui/MainRenderView.h"
#include "corvane/gui/MenuCommandBinding.h"
#include "corvane/gui/ProgramIcon.h"
#include "corvane/gui/WindowPlacementBeside.h"
#include "foundation/GlobalOptions.h"
#include "foundation/TextureMemory.h"
#include "renderer/RegionRenderer.h"

namespace Orvex {

WindowShell::WindowShell(COrvexServerApp& app) : app_(app) {
  dialogs_.messageBox = [](const wxString& caption, const wxString& text) {
    wxMessageBox(text, caption, wxOK, nullptr);
  };
  dialogs_.about = [] {
    CAboutDlg about(nullptr);
    about.ShowModal();
  };
}

WindowShell::~WindowShell() { DestroyWindows(); }

AppWindows* WindowShell::Start(const CommandLineOptions& options) {
  LogHardwareAcceleration();
  CMainFrame::Host host;
  host.renderInProgress = [this] { return app_.RenderInProgress(); };
  host.quit = [this](int code) { EndMainLoop(code); };
  frame_ = new CMainFrame(*this, std::move(host), InstanceName());
  if (const wxBitmap icon = ProgramIconBitmap(); icon.IsOk()) {
    wxIcon frameIcon;
    frameIcon.CopyFromBitmap(icon);
    frame_->SetIcon(frameIcon);
  }
  const bool alwaysOnTop = app_.ReadAlwaysOnTop();
  // The menu has to be installed before anything can tick an item through CheckMenuItem.
  frame_->InstallMenu(options.pixelInfo, alwaysOnTop);
  frame_->SetTitle("Corvane");
  BindCommands();
  app_.StartSplashFetch();
  app_.StartOverlayFetch();
  frame_->RestoreWindowPlacement();
  frame_->Show();
  frame_->Update();
  if (alwaysOnTop) SetAlwaysOnTop(true);
  // Closing the window runs the same toggle as the menu command. The window is shown at that
  // moment, so the toggle hides it and clears the tick.
  messageWindow_ = new MessageWindow([this] { OnMessageWindow(); });
  return this;
}

void WindowShell::BindCommands() {
  CMainFrame& frame = *frame_;
  BindCommand(frame, MenuCommand::About, [this] { dialogs_.about(); });
  BindCommand(frame, MenuCommand::PixelInfo, [this] { OnPixelInfo(); });
  BindCommand(frame, MenuCommand::MessageWindow, [this] { OnMessageWindow(); });
  BindCommand(frame, MenuCommand::Help, [this] { OpenHelp(); });
  BindCommand(frame, MenuCommand::AlwaysOnTop, [this] { app_.OnAlwaysOnTop(); });
  BindCommandRange(frame, MenuCommand::DiagnosticsFirst, MenuCommand::DiagnosticsNone,
                   [this](int id) { app_.OnDiagnosticsMode(id); });
  // The handler ignores which item the event is for and leaves the filter menu to the application.
  BindCommandUpdate(frame, MenuCommand::FilterFirst, MenuCommand::FilterLast,
                    [this](wxUpdateUIEvent&) { app_.OnUpdateFilterMenu(); });
  BindCommandRange(frame, MenuCommand::FilterFirst, MenuCommand::FilterLast,
                   [this](int id) { app_.OnFilterCommand(id); });
}

void WindowShell::BeginShutdown() {
  {
    // The flag changes under the mutex so that a waiting thread cannot test it, miss the
    // notification and then sleep on.
    const std::lock_guard lock(pendingBoxes_->mutex);
    pendingBoxes_->ending = true;
  }
  pendingBoxes_->closed.notify_all();
  if (frame_) frame_->Iconize(true);
}

void WindowShell::DestroyWindows() {
  // The dialog goes before the frame because its end callback clears a menu tick through frame_.
  if (pixelInfoDialog_) pixelInfoDialog_->DestroyWindow();
  if (messageWindow_) messageWindow_->Destroy();
  if (frame_) frame_->Destroy();
  // Destroy may put off deleting a top-level window, which would leave the weak reference set.
  // Clearing it here turns later calls into no-ops, including the destructor's second pass.
  frame_ = nullptr;
}

void WindowShell::SetStatusText(const std::wstring& text) {
  if (frame_) frame_->SetStatusText(text);
}

void WindowShell::RedrawMainView() {
  if (!frame_) return;
  CViewSelector& selector = frame_->GetViewSelector();
  // The main render view is the page at index 0; with another page active there is nothing to
  // repaint. `false` leaves the background unerased, which avoids flicker.
  if (selector.GetActiveIndex() == 0) selector.GetMainRenderView().Refresh(false);
}

void WindowShell::SetMainViewInteractive(bool interactive) {
  if (!frame_) return;
  // The cast gives null when the active page is of another kind, and the call is then dropped.
  if (auto* const view = dynamic_cast<MainRenderView*>(frame_->GetViewSelector().GetActiveViewPage()))
    view->SetInteractive(interactive);
}

void WindowShell::UpdateMessageWindow() {
  if (messageWindow_) messageWindow_->UpdateData();
}

void WindowShell::CheckMenuItem(std::int32_t id, bool checked) {
  if (frame_) frame_->CheckMenuItem(id, checked);
}

void WindowShell::SetAlwaysOnTop(bool onTop) {
  if (!frame_) return;
  const long style = frame_->GetWindowStyleFlag();
  // Changes the one style bit and keeps the rest of the frame's style.
  frame_->SetWindowStyleFlag(onTop ? style | wxSTAY_ON_TOP : style & ~static_cast<long>(wxSTAY_ON_TOP));
}

void WindowShell::EndMainLoop(int exitCode) {
  // Stored before the loop is told to end, so GetQuitCode is right on either path.
  quitCode_ = exitCode;
  if (endLoop)
    endLoop(exitCode);
  else if (wxTheApp != nullptr)
    wxTheApp->ExitMainLoop();
}

void WindowShell::ShowMessageBox(const std::wstring& caption, const std::wstring& text) {
  // The GUI thread must show the box directly: waiting below would block the very loop that runs
  // the queued call.
  if (wxThread::IsMain()) {
    dialogs_.messageBox(caption, text);
    return;
  }
  // Boxes belong to the GUI thread: this thread waits until the box there is closed, or until
  // shut-down gives it up.
  const std::shared_ptr<PendingBoxes> pending = pendingBoxes_;
  // One flag per box. All waiting threads share a single condition variable, so each needs its own
  // flag to know that its box was closed. The shared mutex guards it.
  auto shown = std::make_shared<bool>(false);
  {
    const std::lock_guard lock(pending->mutex);
    if (pending->ending || wxTheApp == nullptr) return;
  }
  // Copied so that the queued call does not need this object, which may be gone by the time it
  // runs.
  const auto show = dialogs_.messageBox;
  // The captures are by value because shut-down can release the waiting thread, and end its stack
  // frame, while this call is still queued.
  wxTheApp->CallAfter([pending, shown, show, caption, text] {
    bool ending = false;
    {
      const std::lock_guard lock(pending->mutex);
      ending = pending->ending;
    }
    // Shown without the lock held: a modal box can stay open for long, and BeginShutdown needs the
    // mutex meanwhile.
    if (!ending) show(caption, text);
    {
      const std::lock_guard lock(pending->mutex);
      *shown = true;
    }
    pending->closed.notify_all();
  });
  std::unique_lock lock(pending->mutex);
  // The condition is tested before sleeping and after each wake-up, so a box closed before the
  // wait began, a notification for another box and a spurious wake-up are all handled.
  pending->closed.wait(lock, [&] { return *shown || pending->ending; });
}

RegionRenderer* WindowShell::GetRegionRenderer() {
  // The render control is fetched anew on each call, and null is passed on when there is none.
  RenderControl* const render = app_.GetRenderThread();
  return render != nullptr ? render->GetRegionRenderer() : nullptr;
}

// The resident texture blocks the render thread counted at its last purge.
std::pair<std::uint32_t, std::uint32_t> WindowShell::GetTextureTileCounts() const {
  const TextureBlockCounts counts = GetTextureMemoryCounters().Load();
  return {counts.byteBlocks, counts.floatBlocks};
}

void WindowShell::ReportPixelUnderMouse(std::int32_t x, std::int32_t y, std::uint32_t colour) {
  if (!app_.IsPixelInfoShown() || !pixelInfoDialog_) return;
  CPixelInfoDlg& dialog = *pixelInfoDialog_;
  // Each cast keeps the low byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
  dialog.SetPositionText(PixelPositionText(x, y, static_cast<std::uint8_t>(colour),
                                           static_cast<std::uint8_t>(colour >> 8),
                                           static_cast<std::uint8_t>(colour >> 16)));
  dialog.SetSwatchColour(colour);
  RegionRenderer* const renderer = GetRegionRenderer();
  // Without a renderer the position and swatch are already updated, and the sample text keeps its
  // last value.
  if (renderer == nullptr) return;
  // The report is built inside ReadPixels and returned by value, so the dialog is updated after
  // the read has finished.
  const PixelSamplesReport report = renderer->ReadPixels([renderer, x, y] {
    return ReportPixelSamples(renderer->GetFrameBuffer(), x, y, renderer->GetDisplayColours().GetWidth(),
                              renderer->GetDisplayColours().GetHeight());
  });
  dialog.SetSampleText(report.text, report.positions);
}

void WindowShell::ReportMouseOutOfImage() {
  if (!app_.IsPixelInfoShown() || !pixelInfoDialog_) return;
  pixelInfoDialog_->SetPositionText(MouseOutOfImageText());
  pixelInfoDialog_->ClearSwatchColour();
}

void WindowShell::OnPixelInfo() {
  if (app_.IsPixelInfoShown()) {
    // Its own end clears the flag and the tick.
    if (pixelInfoDialog_) pixelInfoDialog_->DestroyWindow();
    return;
  }
  // The callback runs when the dialog ends, whether by this command or by its own closing, so the
  // flag, the tick and the reference are reset in one place.
  pixelInfoDialog_ = new CPixelInfoDlg([this] {
    pixelInfoDialog_ = nullptr;
    app_.SetPixelInfoShown(false);
    CheckMenuItem(MenuCommand::PixelInfo, false);
  });
  PlaceBeside(*pixelInfoDialog_, frame_.get());
  pixelInfoDialog_->Show();
  CheckMenuItem(MenuCommand::PixelInfo, true);
  app_.SetPixelInfoShown(true);
}

void WindowShell::OnMessageWindow() {
  if (!messageWindow_) return;
  MessageWindow& window = *messageWindow_;
  const bool wasShown = window.IsShown();
  if (wasShown) {
    window.Hide();
  } else {
    // Where the user put it stays; only the first showing places it.
    if (!messageWindowPlaced_) PlaceBeside(window, frame_.get());
    messageWindowPlaced_ = true;
    window.ShowWithoutActivating();
  }
  // Called after the window's state has changed. On showing, it brings in the text that collected
  // while hidden; on hiding, UpdateData returns at once and the text stays pending.
  window.UpdateData();
  CheckMenuItem(MenuCommand::MessageWindow, !wasShown);
}

void WindowShell::OpenHelp() {
  // Reports through ShowMessageBox, so the replaceable dialog step applies here too.
  if (!OpenHelpFile()) ShowMessageBox(L"Error", HelpFileErrorText());
}

// The qualifier selects the free function; the bare name would find this method and recurse
// without end.
void WindowShell::OpenProductWebPage() { Orvex::OpenProductWebPage(); }

}  // namespace Orvex
