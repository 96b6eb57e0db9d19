/*
 * Runs the top-level window, turning menu commands into calls on the selector's active page and
 * keeping layout, status text and placement in step with the window. Size and move events feed
 * normalRect_, which CurrentPlacement puts into the record that closing saves and a later restore
 * applies. Modal questions go through dialogs_, while the render state and the end of the main
 * loop come from host_. The constructor makes the selector and the status bar before binding the
 * events, because the handlers work on them.
 */
#include "corvane/gui/CMainFrame.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "corvane/HardwareAcceleration.h"
#include "corvane/MenuResource.h"
#include "corvane/ProfileValues.h"
#include "corvane/SaveImageFilter.h"
#include "corvane/gui/CViewPage.h"
#include "corvane/gui/CViewSelector.h"
#include "corvane/gui/Menu.h"
#include "corvane/gui/MenuCommandBinding.h"
#include "corvane/gui/SnapshotView.h"

namespace Orvex {
namespace {

// The view selector reaches past the client area's top-left corner by this much.
constexpr int SelectorOverhang = 7;
constexpr int MinimumFrameSize = 200;
// Until a placement is stored: room for the default 720 x 405 render.
constexpr int DefaultFrameWidth = 800;
constexpr int DefaultFrameHeight = 560;

bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption) {
  return wxMessageBox(text, caption, wxYES_NO | wxICON_WARNING, parent) == wxYES;
}

std::optional<CMainFrame::SaveChoice> RunSaveDialog(wxWindow* parent, const CMainFrame::SaveProposal& proposal) {
  wxFileDialog dialog(parent, "Save As", proposal.folder, proposal.fileName, proposal.wildcard,
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  // The library counts filters from 0 and the proposal from 1, so proposal 3 selects filter 2; the
  // answer below is shifted back.
  dialog.SetFilterIndex(static_cast<int>(proposal.filterIndex) - 1);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return CMainFrame::SaveChoice{dialog.GetPath().ToStdWstring(),
                                static_cast<std::uint32_t>(dialog.GetFilterIndex() + 1)};
}

PlacementRect ToPlacementRect(const wxRect& rect) {
  // The edges are computed from the size because wxRect::GetRight() is the last column inside.
  // Left 100 with width 800 gives right 900, and right minus left is the width again.
  return {rect.GetLeft(), rect.GetTop(), rect.GetLeft() + rect.GetWidth(), rect.GetTop() + rect.GetHeight()};
}

}  // namespace

CMainFrame::CMainFrame(ViewHost& views, Host host, const std::wstring& instanceName)
    : wxFrame(nullptr, wxID_ANY, "Corvane", wxDefaultPosition, wxSize(DefaultFrameWidth, DefaultFrameHeight)),
      views_(views),
      host_(std::move(host)) {
  dialogs_.confirm = [this](const wxString& text, const wxString& caption) { return AskYesNo(this, text, caption); };
  dialogs_.chooseSavePath = [this](const SaveProposal& proposal) { return RunSaveDialog(this, proposal); };

  selector_ = new CViewSelector(this, views_, instanceName);
  wxStatusBar* const bar = CreateStatusBar(1);
  const int paneStyles[] = {wxSB_FLAT};
  bar->SetStatusStyles(1, paneStyles);
  SetMinSize(wxSize(MinimumFrameSize, MinimumFrameSize));
  // Gives CurrentPlacement a real rectangle even if no size or move event has arrived yet.
  normalRect_ = ToPlacementRect(GetRect());

  const wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'T', MenuItemId(MenuCommand::TakeSnapshot)},
                                     {wxACCEL_CTRL, 'W', MenuItemId(MenuCommand::CloseView)}};
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

  Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
  Bind(wxEVT_MOVE, &CMainFrame::OnMove, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_SET_FOCUS, &CMainFrame::OnSetFocus, this);
  BindCommand(*this, MenuCommand::FileSave, [this] { OnFileSave(); });
  BindCommand(*this, MenuCommand::FileSaveAs, [this] { OnFileSaveAs(); });
  BindCommand(*this, MenuCommand::TakeSnapshot, [this] { OnTakeSnapshot(); });
  BindCommand(*this, MenuCommand::CloseView, [this] { OnCloseView(); });
  BindCommandUpdate(*this, MenuCommand::CloseView, MenuCommand::CloseView,
                    [this](wxUpdateUIEvent& event) { event.Enable(CanCloseView()); });
  BindCommand(*this, MenuCommand::HardwareAcceleration, [this] { OnHardwareAcceleration(); });
  BindCommand(*this, MenuCommand::StatusBar, [this] { OnToggleStatusBar(); });
  BindCommandUpdate(*this, MenuCommand::StatusBar, MenuCommand::StatusBar, [this](wxUpdateUIEvent& event) {
    event.Check(GetStatusBar() != nullptr && GetStatusBar()->IsShown());
  });
  BindCommand(*this, MenuCommand::AppExit, [this] { Close(); });
  LayOut();
}

// The menu goes first, as it refers to the frame's menu bar.
CMainFrame::~CMainFrame() { menu_.reset(); }

void CMainFrame::SetStatusText(const std::wstring& text) {
  statusText_ = text;
  ShowOnStatusBar(statusText_);
}

void CMainFrame::ShowOnStatusBar(const wxString& text) {
  if (wxStatusBar* const bar = GetStatusBar()) bar->SetStatusText(text, 0);
}

void CMainFrame::DoGiveHelp(const wxString& text, bool show) { ShowOnStatusBar(show ? text : statusText_); }

void CMainFrame::InstallMenu(bool pixelInfo, bool alwaysOnTop) {
  // The new menu is fully built before the assignment destroys the old one, so a constructor that
  // throws leaves the old menu in place.
  auto next = std::make_unique<SketchUpMenu>(*this, pixelInfo, alwaysOnTop);
  menu_ = std::move(next);
}

void CMainFrame::CheckMenuItem(int id, bool checked) {
  if (menu_) menu_->Check(id, checked);
}

// Reads as unticked while no menu is installed.
bool CMainFrame::IsMenuItemChecked(int id) const { return menu_ && menu_->IsChecked(id); }

void CMainFrame::LayOut() {
  if (selector_ == nullptr) return;
  const wxSize client = GetClientSize();
  // The bar's height counts whether it is shown or not; the library leaves a shown bar out
  // of the client area already.
  const wxStatusBar* const bar = GetStatusBar();
  // Subtracting a hidden bar's height keeps the selector the same size when the bar is toggled.
  const int hiddenBar = bar != nullptr && !bar->IsShown() ? bar->GetSize().y : 0;
  // The overhang is added to the size too, so the right edge stays on the client edge: for a
  // client width of 800 the selector runs from -7 for 807 pixels and ends at 800.
  selector_->SetSize(-SelectorOverhang, -SelectorOverhang, client.x + SelectorOverhang,
                     client.y - hiddenBar + SelectorOverhang);
}

// Not skipped: the library's own layout would size the one child to the client area.
void CMainFrame::OnSize(wxSizeEvent&) {
  RememberNormalRect();
  LayOut();
}

void CMainFrame::OnMove(wxMoveEvent& event) {
  event.Skip();
  RememberNormalRect();
}

void CMainFrame::RememberNormalRect() {
  // Maximised and minimised rectangles are left out, so the last normal one survives to be saved
  // and restored.
  if (!IsMaximized() && !IsIconized()) normalRect_ = ToPlacementRect(GetRect());
}

void CMainFrame::OnSetFocus(wxFocusEvent& event) {
  event.Skip();
  // Hands keyboard focus on to the active page when the frame itself receives it.
  if (CViewPage* const page = selector_->GetActiveViewPage()) page->SetFocus();
}

void CMainFrame::OnToggleStatusBar() {
  if (wxStatusBar* const bar = GetStatusBar()) {
    bar->Show(!bar->IsShown());
    // Showing or hiding the bar does not lay out the frame by itself; the size event brings OnSize
    // and so LayOut.
    SendSizeEvent();
  }
}

void CMainFrame::OnFileSave() {
  CViewPage* const page = selector_->GetActiveViewPage();
  if (page == nullptr) return;
  // A page without a file name has never been given a target, so Save turns into Save As.
  if (page->GetFileName().empty())
    OnFileSaveAs();
  else
    page->SaveAs(page->GetFileName());
}

void CMainFrame::OnFileSaveAs() {
  CViewPage* const page = selector_->GetActiveViewPage();
  if (page == nullptr) return;
  SaveProposal proposal;
  proposal.wildcard = wxString(SaveDialogWildcard());
  // The stored number may be out of range, and the dialog needs a valid preselection: 0 becomes 1,
  // and one past the last format becomes the last.
  proposal.filterIndex =
      std::clamp<std::uint32_t>(GetProfileInt(LastImageFormatEntry, DefaultImageFormat), 1, SaveImageFormatCount());
  proposal.folder = GetProfileString(LastImageFolderEntry);
  const std::filesystem::path saved(page->GetFileName());
  // Only the stem is kept, so that the extension can follow the proposed type: "view.png" is
  // passed on as "view".
  proposal.fileName = ProposedFileName(saved.empty() ? page->ProposedName() : saved.stem().wstring(),
                                       proposal.filterIndex);
  const std::optional<SaveChoice> choice = dialogs_.chooseSavePath(proposal);
  // Cancelling leaves the page's name and the remembered format and folder untouched.
  if (!choice || choice->path.empty()) return;
  const std::wstring path = WithDefaultExtension(choice->path, choice->filterIndex);
  // The name must be set before the save, because a page may put its former name back when saving
  // fails, as AutosaveView does. Setting it afterwards would undo that.
  page->SetFileName(path);
  page->SaveAs(path);
  WriteProfileInt(LastImageFormatEntry, choice->filterIndex);
  WriteProfileString(LastImageFolderEntry, std::filesystem::path(path).parent_path().wstring());
}

void CMainFrame::OnTakeSnapshot() {
  // Read before the page is added, so that the tab that was in front can be selected again.
  const int active = selector_->GetActiveIndex();
  selector_->AddViewPage(*new SnapshotView(*selector_, views_));
  if (active != wxNOT_FOUND) selector_->ChangeSelection(static_cast<size_t>(active));
  selector_->FitActivePage();
}

void CMainFrame::OnCloseView() { selector_->CloseActivePage(); }

// The first page, index 0, cannot be closed; the menu item's update handler disables the command
// from this.
bool CMainFrame::CanCloseView() const { return selector_->GetActiveIndex() != 0; }

void CMainFrame::OnHardwareAcceleration() {
  // The tick is the current state handed to the toggle, and it then follows the returned state,
  // not an assumed flip.
  const bool enabled = ToggleHardwareAcceleration(IsMenuItemChecked(MenuCommand::HardwareAcceleration));
  CheckMenuItem(MenuCommand::HardwareAcceleration, enabled);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  // The question is asked only when a render is running and the close can still be refused; a
  // forced close goes straight on.
  if (host_.renderInProgress() && event.CanVeto() &&
      !dialogs_.confirm("A render is currently in progress. Do you want to close the window anyway?",
                        "Corvane - Confirm Exit")) {
    event.Veto();
    return;
  }
  // Saved while the frame still exists, since its maximised and minimised states are queried here.
  SaveWindowPlacement();
  // Shut-down destroys the frame after the main loop.
  host_.quit(0);
}

WindowPlacement CMainFrame::CurrentPlacement() const {
  WindowPlacement placement;
  // Flags and the minimum and maximum positions keep their defaults; only the show state and the
  // normal rectangle are recorded.
  placement.showCmd = IsMaximized()  ? PlacementShow::Maximized
                      : IsIconized() ? PlacementShow::Minimized
                                     : PlacementShow::Normal;
  placement.normalPosition = normalRect_;
  return placement;
}

PlacementRect CMainFrame::VirtualScreen() {
  wxRect screen;
  // The union starts from an empty rectangle, which wxRect ignores, so the origin is not forced
  // in. Displays left of the primary one give negative edges: -1920 to 0 joined with 0 to 1920
  // spans -1920 to 1920.
  for (unsigned index = 0; index < wxDisplay::GetCount(); ++index) screen.Union(wxDisplay(index).GetGeometry());
  return ToPlacementRect(screen);
}

void CMainFrame::RestoreWindowPlacement() {
  // Without a usable stored record this yields the frame's own placement clipped to the screens,
  // so the code below still runs.
  const std::optional<WindowPlacement> placement =
      PlacementToRestore(CurrentPlacement(), ReadStoredPlacement(), VirtualScreen());
  if (!placement) return;
  const PlacementRect& rect = placement->normalPosition;
  // The rectangle describes the normal state, so the frame leaves the maximised state before it is
  // sized.
  if (IsMaximized()) Maximize(false);
  SetSize(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // Set directly, so the normal rectangle is right even if the frame is maximised or minimised
  // before a size event records it.
  normalRect_ = rect;
  if (placement->showCmd == PlacementShow::Maximized)
    Maximize(true);
  else if (placement->showCmd == PlacementShow::Minimized)
    Iconize(true);
}

// The qualifier selects the free function; the bare name would find this member instead.
void CMainFrame::SaveWindowPlacement() const { Orvex::SaveWindowPlacement(CurrentPlacement()); }

}  // namespace Orvex
