#pragma once
// The renderer's top-level window: the view selector above a one-pane status bar, the main
// menu, the File and View commands on the active page, the hardware acceleration switch, the
// remembered placement, and the question before it closes during a render.
#include <wx/frame.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/WindowPlacement.h"

namespace Orvex {

class CViewSelector;
class Menu;
class ViewHost;

class CMainFrame : public wxFrame {
 public:
  struct SaveChoice {
    std::wstring path;
    std::uint32_t filterIndex = 0;  // 1-based
  };
  // What the save dialog opens with.
  struct SaveProposal {
    wxString wildcard;
    std::uint32_t filterIndex = 0;  // 1-based, preselected
    std::wstring folder;            // the last one saved to; empty for the dialog's own choice
    std::wstring fileName;          // the page's name with the type's extension
  };
  // The modal steps, replaceable so that tests never wait in a modal loop.
  struct Dialogs {
    // Yes/No with a warning icon; true for Yes.
    std::function<bool(const wxString& text, const wxString& caption)> confirm;
    // A save-file dialog as proposed; nothing when cancelled.
    std::function<std::optional<SaveChoice>(const SaveProposal& proposal)> chooseSavePath;
  };
  struct Host {
    std::function<bool()> renderInProgress;
    // Ends the main loop with the exit code.
    std::function<void(int)> quit;
  };

  // Titled "Corvane", with its view selector and status bar; no menu until InstallMenu.
  CMainFrame(ViewHost& views, Host host, const std::wstring& instanceName);
  ~CMainFrame() override;
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Remembers the text and shows it on the status bar.
  void SetStatusText(const std::wstring& text);
  const wxString& GetRememberedStatusText() const { return statusText_; }
  // Replaces the menu with a new one for these flags.
  void InstallMenu(bool pixelInfo, bool alwaysOnTop);
  // Ticks or unticks a checkable menu item; ids the menu does not hold are ignored.
  void CheckMenuItem(int id, bool checked);
  bool IsMenuItemChecked(int id) const;

  // The stored placement, clipped to the screens; nothing when none is stored or it lies
  // wholly off the screens.
  void RestoreWindowPlacement();
  void SaveWindowPlacement() const;
  WindowPlacement CurrentPlacement() const;
  // The rectangle all displays cover together.
  static PlacementRect VirtualScreen();

  CViewSelector& GetViewSelector() const { return *selector_; }
  Dialogs& GetDialogs() { return dialogs_; }

  // The commands, as the menu runs them.
  void OnFileSave();
  void OnFileSaveAs();
  void OnTakeSnapshot();
  void OnCloseView();
  void OnHardwareAcceleration();
  bool CanCloseView() const;

 protected:
  // The menu's prompts while it is open; the remembered status text afterwards, where the
  // library would have restored its own.
  void DoGiveHelp(const wxString& text, bool show) override;

 private:
  void ShowOnStatusBar(const wxString& text);
  void LayOut();
  void OnSize(wxSizeEvent& event);
  void OnMove(wxMoveEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnToggleStatusBar();
  void RememberNormalRect();

  ViewHost& views_;
  const Host host_;
  Dialogs dialogs_;
  wxString statusText_;
  std::unique_ptr<Menu> menu_;
  CViewSelector* selector_ = nullptr;
  // The rectangle of the last normal (neither maximised nor minimised) state.
  PlacementRect normalRect_;
};

}  // namespace Orvex
