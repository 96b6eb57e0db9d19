/*
 * Builds the main menu as a tree of entries and looks up status-bar prompts by command id. Small
 * helpers make one entry each, and the popups own their items by value. The tree is built once and
 * shared from then on, so its ticks describe the initial state and do not follow later changes.
 */
#include "corvane/MenuResource.h"

#include <array>
#include <utility>

namespace Orvex {
namespace {

MenuEntry Command(int id, std::string text, bool checkable = false, bool checked = false) {
  MenuEntry entry;
  entry.id = id;
  entry.text = std::move(text);
  entry.checkable = checkable;
  entry.checked = checked;
  return entry;
}

MenuEntry Checkable(int id, std::string text, bool checked = false) {
  return Command(id, std::move(text), true, checked);
}

MenuEntry Separator() {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Separator;
  return entry;
}

MenuEntry Popup(std::string text, std::vector<MenuEntry> items) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Popup;
  entry.text = std::move(text);
  entry.items = std::move(items);
  return entry;
}

// Four filter kinds with seven widths each, ids counting up filter by filter.
MenuEntry FilterPopup() {
  static constexpr std::array kinds{"Box", "Triangle", "Gaussian", "Mitchell"};
  static constexpr std::array widths{"1", "1.4", "1.8", "2", "4", "8", "16"};
  std::vector<MenuEntry> popups;
  // The id runs on across the kinds: kind k and width w, both counted from 0, get 34060 + 7k + w.
  // "Gaussian" "2" is 34060 + 14 + 3 = 34077, and the last, "Mitchell" "16", is 34087, equal to
  // FilterLast. Adding to or reordering either array changes which filter an id stands for.
  int id = MenuCommand::FilterFirst;
  for (const char* kind : kinds) {
    std::vector<MenuEntry> items;
    for (const char* width : widths) {
      // Just "Box" "1" starts ticked, so there is one initial choice across all the kinds, not one
      // in each.
      items.push_back(Checkable(id, width, id == MenuCommand::FilterFirst));
      ++id;
    }
    popups.push_back(Popup(kind, std::move(items)));
  }
  return Popup("&Filter", std::move(popups));
}

std::vector<MenuEntry> BuildMainMenu() {
  using namespace MenuCommand;
  // "None" leads the Diagnostics popup although its id, 34014, is the highest there: ids follow
  // the mode number, not the place in the popup.
  return {
      Popup("&File", {Command(FileSave, "&Save"), Command(FileSaveAs, "Save &As"), Separator(),
                      Command(AppExit, "E&xit")}),
      Popup("&Render", {Command(DisplayStatistics, "Display Statistics"),
                        Command(DebugResolution, "Debug Resolution"),
                        Checkable(HardwareAcceleration, "Hardware Acceleration")}),
      Popup("&View",
            {Command(TakeSnapshot, "&Take Snapshot\tCtrl+T"), Command(CloseView, "&Close View\tCtrl+W"),
             Separator(), Checkable(StatusBar, "&Status Bar"), Checkable(PixelInfo, "Pixel Info"),
             Command(PhotonVisualizer, "Photon Visualizer"), Checkable(MessageWindow, "&Message Window"),
             Checkable(AlwaysOnTop, "Always on top"), Separator(),
             Popup("&Element", {Checkable(ElementBeauty, "Beauty", true),
                                Checkable(ElementNoBackground, "No Background")}),
             Popup("Diagnostics", {Checkable(DiagnosticsNone, "None"), Checkable(34008, "Supersampling"),
                                   Checkable(34009, "Contrast"), Checkable(34010, "Density"),
                                   Checkable(34011, "Convergence"),
                                   Checkable(DiagnosticsConvergenceFloat, "Convergence Float"),
                                   Checkable(34013, "Info")}),
             FilterPopup()}),
      Popup("&Help", {Command(Help, "Corvane Help"), Command(About, "&About Corvane...")}),
  };
}

}  // namespace

const std::vector<MenuEntry>& MainMenuResource() {
  // The static is initialised on the first call, once even if threads race for it, so the returned
  // reference stays good until static objects are destroyed at exit.
  static const std::vector<MenuEntry> menu = BuildMainMenu();
  return menu;
}

std::string_view MenuPrompt(int id) {
  switch (id) {
    case MenuCommand::PixelInfo: return "Show or hide the window that shows the info of the pixel";
    case MenuCommand::Help: return "Corvane Help";
    case MenuCommand::About: return "Display program information, version number and copyright";
    case MenuCommand::AppExit: return "Quit the application; prompts to save documents";
    case MenuCommand::StatusBar: return "Show or hide the status bar";
    // Ids without a case, such as FileSave, end here with an empty view. The other results view
    // string literals, so callers may keep them.
    default: return {};
  }
}

}  // namespace Orvex
