/*
 * Drives the tabbed view selector through its pages: the current render, snapshots and loaded
 * autosaves. A typical test makes the selector, gives a page an image and paints it, which fits
 * the image and puts the zoom in the tab's text; then it sends wheel or mouse events and reads the
 * canvas and tab back. A snapshot page is selected and fitted before its client size is used,
 * since that size decides the expected zoom. Several tests plant a marker as tab text to see
 * whether an action rewrites it.
 */
#include "ViewTestSupport.h"

#include "corvane/AppFolders.h"
#include "corvane/gui/AutosaveView.h"
#include "corvane/gui/MainRenderView.h"
#include "corvane/gui/SnapshotView.h"
#include "output/Image.h"
#include "output/ImageSaving.h"
#include "output/canvas/ZoomSteps.h"
#include "renderer/RegionRenderer.h"
#include "scene/RenderSettings.h"

namespace Orvex::test {
namespace {

wxString TabText(const CViewSelector& selector, size_t index) { return selector.GetPageText(index); }

TEST_F(ViewSelectorTest, TheCurrentRenderTabShowsItsZoomOnceItHoldsAnImage) {
  CViewSelector& selector = MakeSelector();
  MainRenderView& view = selector.GetMainRenderView();
  ASSERT_EQ(selector.GetPageCount(), 1u);
  // Painting a page without an image leaves the plain title, with no percentage.
  Paint(view);
  EXPECT_EQ(TabText(selector, 0), "Current render");
  // Four times the page's size fits at the step at or above a quarter: 25 %.
  const wxSize size = view.GetClientSize();
  // Four times the width and height is 16 times the pixels: a page of 100 by 80 gets 400 by 320,
  // which is 128000 or 16 * 8000.
  SetImage(view, 4 * size.x, 4 * size.y, Uniform(16u * size.x * size.y, 0xFF204060));
  Paint(view);
  EXPECT_EQ(TabText(selector, 0), "Current render (25%)");
}

TEST_F(ViewSelectorTest, TheWheelZoomsOnlyAnInteractivePage) {
  CViewSelector& selector = MakeSelector();
  MainRenderView& view = selector.GetMainRenderView();
  const wxSize size = view.GetClientSize();
  SetImage(view, 4 * size.x, 4 * size.y, Uniform(16u * size.x * size.y, 0xFF204060));
  Paint(view);
  // The fitted zoom depends on the page's size, so later checks are relative to this index.
  const std::uint64_t fitted = view.GetCanvas()->GetZoomIndex();

  view.SetInteractive(false);
  // A wheel step up and one down would cancel out in the index, so the marker text is needed to
  // show that neither did anything.
  selector.SetPageText(0, "unchanged");
  Wheel(view, 120);
  Wheel(view, -120);
  EXPECT_EQ(view.GetCanvas()->GetZoomIndex(), fitted);
  EXPECT_EQ(TabText(selector, 0), "unchanged");

  view.SetInteractive(true);
  Wheel(view, 120);
  EXPECT_EQ(view.GetCanvas()->GetZoomIndex(), fitted + 1);
  // ZoomSteps holds whole percentages, so the entry can be printed as it is.
  EXPECT_EQ(TabText(selector, 0), wxString::Format("Current render (%u%%)", Canvas::ZoomSteps[fitted + 1]));
  Wheel(view, -120);
  EXPECT_EQ(view.GetCanvas()->GetZoomIndex(), fitted);
}

TEST_F(ViewSelectorTest, ALeftDragPansAnInteractivePageUnderTheHand) {
  CViewSelector& selector = MakeSelector();
  auto& view = *new SnapshotView(selector, host_);
  selector.AddViewPage(view);
  selector.SetSelection(1);
  selector.FitActivePage();
  const wxSize size = view.GetClientSize();
  SetImage(view, 2 * size.x, 2 * size.y, Uniform(4u * size.x * size.y, 0xFF204060));
  Paint(view);
  // Zoomed in far enough to pan both ways.
  for (int i = 0; i < 8; ++i) Wheel(view, 120, {size.x / 2, size.y / 2});
  const Canvas::SoftCanvas& canvas = *view.GetCanvas();
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive);
    view.SetInteractive(interactive);
    // Read anew in each pass, so the expected pan starts from where the canvas is now.
    const float panX = canvas.GetPanX();
    const float panY = canvas.GetPanY();
    // The press starts the drag; the next move pans by the cursor's way over the zoom.
    Mouse(view, wxEVT_MOTION, {50, 50}, true);
    // The hand appears with the press, before anything has moved.
    EXPECT_EQ(view.GetCursorShape(), interactive ? CanvasView::CursorShape::Hand : CanvasView::CursorShape::Arrow);
    EXPECT_EQ(canvas.GetPanX(), panX);
    Mouse(view, wxEVT_MOTION, {60, 45}, true);
    if (interactive) {
      EXPECT_EQ(view.GetCursorShape(), CanvasView::CursorShape::Hand);
      // The cursor went 10 right and 5 up. Both pans grow, so vertical pan runs against the
      // screen's y axis. The way is divided by the zoom: at a zoom of 2 it would be 5 and 2.5.
      EXPECT_FLOAT_EQ(canvas.GetPanX(), panX + 10.0f / canvas.GetZoom());
      EXPECT_FLOAT_EQ(canvas.GetPanY(), panY + 5.0f / canvas.GetZoom());
    } else {
      EXPECT_EQ(canvas.GetPanX(), panX);
      EXPECT_EQ(canvas.GetPanY(), panY);
    }
    // A move without the button ends the drag, so the next pass begins with a new press.
    Mouse(view, wxEVT_MOTION, {70, 45}, false);
    EXPECT_EQ(view.GetCursorShape(), CanvasView::CursorShape::Arrow);
  }
}

TEST_F(ViewSelectorTest, WheelingDownAtTheSmallestStepKeepsTheZoomButRefreshesTheTab) {
  CViewSelector& selector = MakeSelector();
  MainRenderView& view = selector.GetMainRenderView();
  // So wide that it fits below 1 %: the first step.
  SetImage(view, 200000, 2, Uniform(400000, 0xFF000000));
  Paint(view);
  ASSERT_EQ(view.GetCanvas()->GetZoomIndex(), 0u);
  // The index cannot fall below 0, yet the wheel step still writes the tab text, so the marker
  // must give way.
  selector.SetPageText(0, "stale");
  Wheel(view, -120);
  EXPECT_EQ(view.GetCanvas()->GetZoomIndex(), 0u);
  EXPECT_EQ(TabText(selector, 0), "Current render (1%)");
}

TEST_F(ViewSelectorTest, CloseViewLeavesTheCurrentRenderAndClosesASnapshot) {
  CViewSelector& selector = MakeSelector();
  // With only the current render open, closing does nothing.
  selector.CloseActivePage();
  EXPECT_EQ(selector.GetPageCount(), 1u);

  auto* snapshot = new SnapshotView(selector, host_);
  selector.AddViewPage(*snapshot);
  ASSERT_EQ(selector.GetPageCount(), 2u);
  // Adding a page does not switch to it; the test selects it itself.
  EXPECT_EQ(selector.GetActiveIndex(), 0);
  EXPECT_TRUE(TabText(selector, 1).StartsWith("Snapshot @ "));
  selector.SetSelection(1);
  EXPECT_EQ(selector.GetActiveViewPage(), snapshot);
  selector.CloseActivePage();
  EXPECT_EQ(selector.GetPageCount(), 1u);
  EXPECT_EQ(selector.GetActiveIndex(), 0);
}

TEST_F(ViewSelectorTest, ASnapshotTabShowsItsNameAndZoom) {
  CViewSelector& selector = MakeSelector();
  auto* snapshot = new SnapshotView(selector, host_);
  selector.AddViewPage(*snapshot);
  selector.SetSelection(1);
  // Gives the new page the size of the tab area, from which the image size below is derived.
  selector.FitActivePage();
  const wxSize size = snapshot->GetClientSize();
  SetImage(*snapshot, 4 * size.x, 4 * size.y, Uniform(16u * size.x * size.y, 0xFF204060));
  Paint(*snapshot);
  EXPECT_EQ(TabText(selector, 1), snapshot->GetSnapshotName() + " (25%)");
}

TEST_F(ViewSelectorTest, SwitchingTabsFitsTheNewPageToTheTabArea) {
  CViewSelector& selector = MakeSelector();
  auto* snapshot = new SnapshotView(selector, host_);
  selector.AddViewPage(*snapshot);
  // A deliberately wrong size, so the final size can only come from the switch.
  snapshot->SetSize(5, 5);
  selector.SetSelection(1);
  // Handles pending events, in case the page is resized after SetSelection has returned.
  for (int i = 0; i < 5; ++i) wxYield();
  EXPECT_EQ(snapshot->GetSize(), selector.GetMainRenderView().GetSize());
  // Guards against both pages being equally tiny, which the comparison above would accept.
  EXPECT_GT(snapshot->GetSize().x, 5);
}

TEST_F(ViewSelectorTest, ASnapshotCopiesTheRenderersImage) {
  CViewSelector& selector = MakeSelector();
  // Made while the host has no region renderer: the page is still valid, with an image width of 0.
  auto* empty = new SnapshotView(selector, host_);
  selector.AddViewPage(*empty);
  EXPECT_EQ(empty->GetCanvas()->GetImageWidth(), 0u);

  CreateRenderSettings(GetRenderSettings());
  RegionRenderer renderer(nullptr);
  renderer.DistributeSamples(4, 3);
  renderer.ClearDisplay();
  host_.regionRenderer = &renderer;
  auto* snapshot = new SnapshotView(selector, host_);
  selector.AddViewPage(*snapshot);
  // The renderer is local to this test, so the host must not keep pointing at it. The checks that
  // follow read the snapshot's own canvas.
  host_.regionRenderer = nullptr;
  EXPECT_EQ(snapshot->GetCanvas()->GetImageWidth(), 4u);
  EXPECT_EQ(snapshot->GetCanvas()->GetImageHeight(), 3u);
  // Four by three cleared pixels are 12 words of opaque black.
  EXPECT_EQ(snapshot->GetCanvas()->GetPixels(), Uniform(12, 0xFF000000));
}

TEST_F(ViewSelectorTest, ASavedSnapshotHasItsDisplayColoursAndOpaqueAlpha) {
  CViewSelector& selector = MakeSelector();
  auto* snapshot = new SnapshotView(selector, host_);
  selector.AddViewPage(*snapshot);
  // Half-transparent words: the saved image is opaque all the same.
  const std::vector<std::uint32_t> words = {0x80FF0000, 0x8000FF00, 0x000000FF, 0xFF102030, 0xFFFFFFFF, 0xFF000000};
  SetImage(*snapshot, 3, 2, words);
  for (const char* extension : {".png", ".tif"}) {
    SCOPED_TRACE(extension);
    const std::wstring path = (folder_ / (std::string("snapshot") + extension)).wstring();
    snapshot->SaveAs(path);
    const Image saved(path, nullptr);
    ASSERT_EQ(saved.GetWidth(), 3u);
    ASSERT_EQ(saved.GetHeight(), 2u);
    // Words run row by row, three to a row: i = 4 is x = 1, y = 1, the white one.
    for (std::uint32_t i = 0; i < 6; ++i) {
      const Colour& c = saved.GetPixel(i % 3, i / 3);
      // The words are laid out as alpha, red, green, blue from the top byte. For 0xFF102030 the
      // red byte is 0x10, so 16 / 255, about 0.0627, is expected.
      EXPECT_NEAR(c.r, static_cast<float>((words[i] >> 16) & 255) / 255.0f, 1e-4f) << i;
      EXPECT_NEAR(c.g, static_cast<float>((words[i] >> 8) & 255) / 255.0f, 1e-4f) << i;
      EXPECT_NEAR(c.b, static_cast<float>(words[i] & 255) / 255.0f, 1e-4f) << i;
      EXPECT_FLOAT_EQ(c.a, 1.0f) << i;
    }
  }
}

// Writes a 2 x 2 TIFF of one colour where the autosaves of the main instance live.
std::wstring WriteAutosave(const std::wstring& title) {
  Image image(2, 2);
  for (Colour& c : image.GetPixels()) c = Colour(0.25f, 0.5f, 0.75f, 1.0f);
  const std::wstring path = AutosavePath(L"", title);
  EXPECT_TRUE(SaveImageByExtension(path, image, true, nullptr));
  return path;
}

TEST_F(ViewSelectorTest, TheLastTwoAutosavesFollowTheCurrentRenderLastFirst) {
  // The oldest of three; its path is not kept, because it should get no tab.
  WriteAutosave(L"a");
  const std::wstring b = WriteAutosave(L"b");
  const std::wstring c = WriteAutosave(L"c");
  // The pages are there as soon as the selector is made, so the files have to be written first.
  CViewSelector& selector = MakeSelector();
  ASSERT_EQ(selector.GetPageCount(), 3u);
  EXPECT_EQ(TabText(selector, 0), "Current render");
  for (size_t index : {1u, 2u}) {
    EXPECT_EQ(TabText(selector, index), "Autosaved render*");
    const auto* page = dynamic_cast<AutosaveView*>(selector.GetPage(index));
    ASSERT_NE(page, nullptr);
    // Tab 1 holds c, written last, and tab 2 holds b.
    EXPECT_EQ(page->GetAutosavePath(), index == 1 ? c : b);
    // The width of 2 shows that the file's image was loaded, not just its path noted.
    EXPECT_EQ(page->GetCanvas()->GetImageWidth(), 2u);
  }
}

}  // namespace
}  // namespace Orvex::test
