/*
 * Sends mouse and key events to the main render page and checks what it tells its host: pixels
 * under the mouse, redraws, help and web page calls. The fixture puts an image of one colour in
 * the middle of the page and picks one point on it and one beside it, and the tests move or click
 * between these two. Tracking and hover state carry over from one event to the next, so the order
 * of the moves matters and counters are reset just before the step under test.
 */
#include "ViewTestSupport.h"

#include "corvane/RegistrySettings.h"
#include "corvane/gui/MainRenderView.h"
#include "output/Image.h"
#include "output/canvas/MainCanvas.h"

namespace Orvex::test {
namespace {

// From the high byte down this is alpha FF, red 20, green 40 and blue 60.
constexpr std::uint32_t kImageWord = 0xFF204060;
// The same colour as the screen gives it: red in the low byte.
constexpr std::uint32_t kImageScreenColour = 0x604020;

class MainRenderViewTest : public ViewSelectorTest {
 protected:
  void SetUp() override {
    ViewSelectorTest::SetUp();
    view = &MakeSelector().GetMainRenderView();
    // Half the page's size: centred at 100 %, with background around it.
    const wxSize size = view->GetClientSize();
    imageSize = wxSize(size.x / 2, size.y / 2);
    SetImage(*view, imageSize.x, imageSize.y, Uniform(static_cast<std::size_t>(imageSize.x) * imageSize.y, kImageWord));
    Paint(*view);
    // Pixel (5, 7) of the image.
    onImage = wxPoint(static_cast<int>(view->GetCanvas()->ImageLeft()) + 5,
                      static_cast<int>(view->GetCanvas()->ImageTop()) + 7);
    // The image covers the middle half of the page in both directions: on a page of 320 x 200 it
    // spans 80 to 240 and 50 to 150, so a point near the corner is background.
    offImage = wxPoint(2, 2);
  }

  void Move(wxPoint point) { Mouse(*view, wxEVT_MOTION, point); }

  MainRenderView* view = nullptr;
  wxSize imageSize;
  wxPoint onImage;
  wxPoint offImage;
};

TEST_F(MainRenderViewTest, ItsCanvasIsTheMainCanvasWhileItLives) {
  EXPECT_EQ(Canvas::GetMainCanvas(), view->GetCanvas());
  delete frame_;
  // TearDown deletes the frame as well, so the pointer must not keep the old address.
  frame_ = nullptr;
  EXPECT_EQ(Canvas::GetMainCanvas(), nullptr);
}

// A move that finds tracking off turns it on and reports nothing; the next one reports the pixel.
TEST_F(MainRenderViewTest, TheFirstMoveOnlyArmsTracking) {
  view->SetInteractive(false);
  Move(onImage);
  EXPECT_TRUE(view->IsTracking());
  EXPECT_TRUE(host_.pixelReports.empty());
  EXPECT_EQ(view->GetCursorShape(), CanvasView::CursorShape::Arrow);

  Move(onImage);
  ASSERT_EQ(host_.pixelReports.size(), 1u);
  EXPECT_EQ(host_.pixelReports[0].x, 5);
  EXPECT_EQ(host_.pixelReports[0].y, 7);
  EXPECT_EQ(host_.pixelReports[0].colour, kImageScreenColour);
  // Over the start-up picture the hand shows that a click goes somewhere.
  EXPECT_EQ(view->GetCursorShape(), CanvasView::CursorShape::Hand);

  Mouse(*view, wxEVT_LEAVE_WINDOW, offImage);
  EXPECT_FALSE(view->IsTracking());
  EXPECT_EQ(host_.outOfImageReports, 1);
  // Leaving the window switched tracking off, so this move only arms it again and the count stays
  // at 1.
  Move(onImage);
  EXPECT_EQ(host_.pixelReports.size(), 1u);
}

TEST_F(MainRenderViewTest, PixelsAreReportedOnlyWhilePixelInfoIsShown) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    host_.pixelInfoShown = shown;
    // This move arms tracking in the first round; the counters are cleared after it so that just
    // the two moves below count.
    Move(offImage);
    host_.pixelReports.clear();
    host_.outOfImageReports = 0;
    Move(onImage);
    EXPECT_EQ(host_.pixelReports.size(), shown ? 1u : 0u);
    // Off the image the application is told either way; it ignores it while the dialog is closed.
    Move(offImage);
    EXPECT_EQ(host_.outOfImageReports, 1);
  }
}

// Pure white pixels in the band of rows [top, top + 14) right of x 14.
int WhitePixels(const CanvasView& view, int top) {
  // The test image's own colour is not white, so it adds nothing to the count.
  int count = 0;
  for (int y = top; y < top + 14; ++y)
    for (int x = 14; x < 200; ++x) count += view.ShownColourAt({x, y}) == 0xFFFFFF ? 1 : 0;
  return count;
}

// The two lines fall in rows 14 to 27 and 28 to 41; the band from 42 to 55 must stay empty, which
// rules out a third line. Modes 5 and 6 are neighbours, so the text has to belong to 5 alone.
TEST_F(MainRenderViewTest, TheInfoModeDrawsTwoLinesInTheTopLeftCorner) {
  for (const std::int32_t mode : {0, 5, 6}) {
    SCOPED_TRACE(mode);
    host_.diagnosticsMode = mode;
    Paint(*view);
    EXPECT_EQ(WhitePixels(*view, 14) > 0, mode == 5);
    EXPECT_EQ(WhitePixels(*view, 28) > 0, mode == 5);
    EXPECT_EQ(WhitePixels(*view, 42), 0);
  }
}

TEST_F(MainRenderViewTest, AClickOnTheStartUpPictureOpensTheWebPage) {
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive);
    view->SetInteractive(interactive);
    host_.webPageOpened = 0;
    host_.redraws = 0;
    Mouse(*view, wxEVT_LEFT_DOWN, onImage, true);
    Mouse(*view, wxEVT_LEFT_UP, onImage);
    EXPECT_EQ(host_.webPageOpened, interactive ? 0 : 1);
    // The press and the release together account for two redraws, whether or not the web page
    // opens.
    EXPECT_EQ(host_.redraws, 2);
    Mouse(*view, wxEVT_LEFT_DOWN, offImage, true);
    EXPECT_EQ(host_.webPageOpened, interactive ? 0 : 1);
  }
}

std::shared_ptr<Image> Picture(std::uint32_t width, std::uint32_t height) {
  return std::make_shared<Image>(width, height);
}

TEST_F(MainRenderViewTest, TheBottomLeftButtonStoresTheOverlayTimeOnlyWhenThereIsOne) {
  // The empty time comes first: after the other round the stored date would still be read back and
  // hide whether the empty one was skipped.
  for (const std::wstring lastModified : {L"", L"Tue, 08 Dec 2026 09:30:00 GMT"}) {
    SCOPED_TRACE(std::string(lastModified.begin(), lastModified.end()));
    host_.overlayLastModified = lastModified;
    Canvas::OverlaySet overlay;
    overlay.picture = Picture(100, 40);
    overlay.bottomMargin = 10;
    overlay.topRightNormal = overlay.topRightPressed = overlay.topRightHover = Picture(10, 10);
    overlay.bottomLeftNormal = Picture(12, 12);
    overlay.bottomLeftPressed = Picture(12, 12);
    overlay.bottomLeftHover = Picture(12, 12);
    view->GetCanvas()->SetOverlay(overlay);
    const Canvas::WindowRect button = view->GetCanvas()->BottomLeftButtonRect();
    // Three pixels in from the corner is well inside the 12 x 12 button picture.
    const wxPoint onButton(button.left + 3, button.top + 3);
    Move(offImage);
    // The pointer is off the button by now, so the next move is the one that enters it and its
    // redraw is counted alone.
    host_.redraws = 0;
    Move(onButton);
    // The button turned to its hover picture.
    EXPECT_EQ(host_.redraws, 1);
    Mouse(*view, wxEVT_LEFT_DOWN, onButton, true);
    Mouse(*view, wxEVT_LEFT_UP, onButton);
    EXPECT_FALSE(view->GetCanvas()->IsOverlayShown());
    EXPECT_EQ(ReadRegistryString(L"overlayTime"), lastModified);
    // The button takes the click, so it does not reach the picture behind it.
    EXPECT_EQ(host_.webPageOpened, 0);
  }
}

TEST_F(MainRenderViewTest, F1OpensTheHelpOnEveryPress) {
  // Two of the four presses are F1, with other keys between them, so the count of 2 shows that F1
  // works again and that F2 and A do nothing here.
  for (const int key : {int{WXK_F1}, int{WXK_F2}, int{'A'}, int{WXK_F1}}) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(event);
  }
  EXPECT_EQ(host_.helpOpened, 2);
}

}  // namespace
}  // namespace Orvex::test
