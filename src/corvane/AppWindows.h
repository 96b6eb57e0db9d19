#pragma once
// What the application object does to its windows when it has them. The window layer
// implements it; the program without its window has none, and the application then leaves
// every window step out.
#include <cstdint>
#include <string>

namespace Orvex {

class AppWindows {
 public:
  virtual ~AppWindows() = default;

  // GUI thread.
  virtual void SetStatusText(const std::wstring& text) = 0;
  // Repaints the current render's page, when it is the active page.
  virtual void RedrawMainView() = 0;
  // Whether the current render's page takes zoom and pan, when it is the active page.
  virtual void SetMainViewInteractive(bool interactive) = 0;
  // Moves the log text gathered so far into the message window.
  virtual void UpdateMessageWindow() = 0;
  virtual void CheckMenuItem(std::int32_t id, bool checked) = 0;
  virtual void SetAlwaysOnTop(bool onTop) = 0;
  // Ends the main loop; the program then shuts down and exits with `exitCode`.
  virtual void EndMainLoop(int exitCode) = 0;

  // Any thread: an OK box; returns once it is closed, or at once when the program is ending.
  virtual void ShowMessageBox(const std::wstring& caption, const std::wstring& text) = 0;
};

}  // namespace Orvex
