#pragma once
// Where a tool window (Messages, Pixel info) opens: beside the main frame, on the frame's right
// when it fits on the frame's display, else on its left, else centred on the frame; never over
// the menu bar at the screen's corner.
#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

namespace Orvex {

// The top-left corner for a window of `size` beside `frame`, within `screen`.
wxPoint PositionBeside(const wxRect& frame, const wxSize& size, const wxRect& screen);

// Moves `window` beside `frame` (nothing without a frame).
void PlaceBeside(wxTopLevelWindow& window, const wxWindow* frame);

}  // namespace Orvex
