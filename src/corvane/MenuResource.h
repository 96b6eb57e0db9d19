#pragma once
// The main menu as data: every popup, item and separator of menu 128 with its command id, label,
// initial check mark and status-bar prompt. The window layer builds its menu bar from this.
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

namespace MenuCommand {
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int AppExit = 57665;
inline constexpr int DisplayStatistics = 32782;
inline constexpr int DebugResolution = 34018;
inline constexpr int HardwareAcceleration = 34119;
inline constexpr int TakeSnapshot = 34090;
inline constexpr int CloseView = 34091;
inline constexpr int StatusBar = 59393;
inline constexpr int PixelInfo = 33819;
inline constexpr int PhotonVisualizer = 34088;
inline constexpr int MessageWindow = 34021;
inline constexpr int AlwaysOnTop = 34020;
inline constexpr int ElementBeauty = 32785;
inline constexpr int ElementNoBackground = 32786;
inline constexpr int DiagnosticsFirst = 34008;  // "Supersampling"; 34008 + mode up to "None"
inline constexpr int DiagnosticsConvergenceFloat = 34012;
inline constexpr int DiagnosticsNone = 34014;
inline constexpr int FilterFirst = 34060;  // "Box" "1"
inline constexpr int FilterLast = 34087;   // "Mitchell" "16"
inline constexpr int Help = 34089;
inline constexpr int About = 57664;
}  // namespace MenuCommand

struct MenuEntry {
  enum class Kind { Command, Separator, Popup };

  Kind kind = Kind::Command;
  int id = 0;        // commands only
  std::string text;  // "&" marks the mnemonic, "\t" starts the accelerator
  bool checkable = false;  // the program ticks and unticks it
  bool checked = false;    // ticked when the menu is built
  std::vector<MenuEntry> items;  // popups only
};

// The top-level popups of menu 128, "&File" to "&Help".
const std::vector<MenuEntry>& MainMenuResource();

// The status-bar prompt of a command (its string's text before "\n"); empty when it has none.
std::string_view MenuPrompt(int id);

}  // namespace Orvex
