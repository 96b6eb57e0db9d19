/*
 * Computes a tool window's position from the frame, window and display rectangles, then moves the
 * window there.
 */
#include "corvane/gui/WindowPlacementBeside.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace Orvex {

wxPoint PositionBeside(const wxRect& frame, const wxSize& size, const wxRect& screen) {
  // With a screen from 0 to 1079 and a height of 300, a frame top of 900 becomes 780. The max
  // keeps clamp's bounds in order when the window is taller than the screen.
  const int top = std::clamp(frame.GetTop(), screen.GetTop(), std::max(screen.GetTop(), screen.GetBottom() + 1 - size.y));
  // GetRight is the last pixel inside a rectangle, hence the + 1 on both sides.
  if (frame.GetRight() + 1 + size.x <= screen.GetRight() + 1) return {frame.GetRight() + 1, top};
  if (frame.GetLeft() - size.x >= screen.GetLeft()) return {frame.GetLeft() - size.x, top};
  return {frame.GetLeft() + (frame.GetWidth() - size.x) / 2, frame.GetTop() + (frame.GetHeight() - size.y) / 2};
}

void PlaceBeside(wxTopLevelWindow& window, const wxWindow* frame) {
  if (frame == nullptr) return;
  const int index = wxDisplay::GetFromWindow(frame);
  // A frame on no display falls back to display 0.
  const wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  window.Move(PositionBeside(frame->GetRect(), window.GetSize(), screen));
}

}  // namespace Orvex
