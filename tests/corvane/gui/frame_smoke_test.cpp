/*
 * Checks that the window library can show a plain frame.
 */
#include <gtest/gtest.h>
#include <wx/frame.h>

TEST(WindowLibrary, AFrameCanBeShownAndDestroyed) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "probe");
  frame->Show();
  EXPECT_TRUE(frame->IsShown());
  frame->Destroy();
}
