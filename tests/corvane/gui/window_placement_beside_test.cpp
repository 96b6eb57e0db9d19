// Where the Messages and Pixel info windows open: beside the main frame, never at the corner.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>

#include "corvane/gui/GuiTestSupport.h"
#include "corvane/gui/WindowPlacementBeside.h"

namespace {

TEST(PositionBeside, RightOfTheFrameThenLeftThenCentred) {
  const wxRect screen(0, 0, 1280, 1024);
  // In the first case the frame ends at 100 + 600 = 700 and 300 more fit into 1280. In the second,
  // 1200 + 300 does not fit, so the window goes to 600 - 300 = 300. In the third neither side has
  // room, giving 100 + (1000 - 400) / 2 = 400. In the last, y = 900 is moved up to 1024 - 200 =
  // 824.
  const struct {
    const char* name;
    wxRect frame;
    wxSize window;
    wxPoint expected;
  } cases[] = {
      {"room on the right", {100, 50, 600, 400}, {300, 200}, {700, 50}},
      {"room on the left only", {600, 50, 600, 400}, {300, 200}, {300, 50}},
      {"no room beside: centred", {100, 50, 1000, 600}, {400, 300}, {400, 200}},
      {"kept on the screen vertically", {100, 900, 600, 100}, {300, 200}, {700, 824}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Orvex::PositionBeside(c.frame, c.window, screen), c.expected);
  }
}

TEST(PlaceBeside, AToolWindowLeavesTheScreensCorner) {
  testing_support::FailOnLibraryAsserts();
  auto* const frame = new wxFrame(nullptr, wxID_ANY, "frame", wxPoint(40, 30), wxSize(500, 400));
  auto* const tool = new wxDialog(nullptr, wxID_ANY, "tool", wxDefaultPosition, wxSize(300, 200));
  Orvex::PlaceBeside(*tool, frame);
  // Uses the frame's and dialog's actual geometry, which may differ from what was requested at
  // construction.
  EXPECT_EQ(tool->GetPosition(), Orvex::PositionBeside(frame->GetRect(), tool->GetSize(), wxDisplay(0u).GetClientArea()));
  EXPECT_NE(tool->GetPosition(), wxPoint(0, 0));
  tool->Destroy();
  frame->Destroy();
  // Destroy only queues both windows; pumping events lets them be deleted before the test ends.
  testing_support::PumpEvents();
}

}  // namespace
