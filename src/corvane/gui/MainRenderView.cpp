/*
 * Connects the canvas page to the mouse handler and to the host that owns the renderer and the
 * pixel info. Each mouse move first runs the base class's dragging, then updates the overlay
 * buttons and the cursor, and reports either the pixel under the pointer or that it is off the
 * image. Button presses go to MouseHandler, whose callbacks at the end of the code open the web
 * page or store the overlay's time. MouseHandler and the hit tests take client coordinates, unlike
 * the dragging in CanvasView, which uses screen coordinates.
 */
#include "corvane/gui/MainRenderView.h"

#include <filesystem>

// Window headers come before FreeImage.h, which defines _WINDOWS_.
#include <wx/dc.h>

#include "corvane/RegistrySettings.h"
#include "corvane/StatisticsText.h"
#include "corvane/gui/ViewHost.h"
#include "foundation/MemoryQueries.h"
#include "framebuffer/NumericOverflow.h"
#include "output/canvas/MainCanvas.h"
#include "output/canvas/SoftCanvas.h"
#include "renderer/RegionRenderer.h"
#include "scene/RenderSettings.h"

namespace Orvex {
namespace {

// Writes lines downwards from a corner, white over a one-pixel black shadow.
class StatisticsTextWriter {
 public:
  StatisticsTextWriter(wxDC& dc, const wxFont& font, int x, int y) : dc_(dc), font_(font), x_(x), y_(y) {}

  void WriteLine(const std::string& text) {
    const wxFont previous = dc_.GetFont();
    dc_.SetFont(font_);
    dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc_.SetTextForeground(*wxBLACK);
    // The shadow goes first so that the white text covers it. Text at (14, 14) has its shadow at
    // (15, 15), and the next line starts at y 28.
    dc_.DrawText(text, x_ + 1, y_ + 1);
    dc_.SetTextForeground(*wxWHITE);
    dc_.DrawText(text, x_, y_);
    dc_.SetFont(previous);
    y_ += 14;
  }

 private:
  wxDC& dc_;
  const wxFont& font_;
  int x_;
  int y_;
};

Canvas::WindowPoint ToWindowPoint(const wxPoint& point) { return {point.x, point.y}; }

// The button and modifier flags of a mouse message.
std::uint32_t MouseFlags(const wxMouseEvent& event) {
  // The flags combine: the left button with Shift held gives 0x01 | 0x04 = 0x05.
  std::uint32_t flags = 0;
  if (event.LeftIsDown()) flags |= 0x01;
  if (event.RightIsDown()) flags |= 0x02;
  if (event.ShiftDown()) flags |= 0x04;
  if (event.ControlDown()) flags |= 0x08;
  if (event.MiddleIsDown()) flags |= 0x10;
  return flags;
}

// The diagnostics mode in which PaintOverlay writes its statistics; in other modes it draws
// nothing.
constexpr std::int32_t kInfoMode = 5;

}  // namespace

MainRenderView::MainRenderView(CViewSelector& selector, ViewHost& host)
    : CanvasView(selector, "Current render"),
      Canvas::MouseHandler(GetCanvas()),
      host_(host),
      statisticsFont_(wxFontInfo(wxSize(0, 14)).Bold().FaceName("Arial")) {
  // The canvas exists by now: CanvasView is the first base class, so it is built before
  // MouseHandler receives the canvas.
  Canvas::SetMainCanvas(GetCanvas());
  Bind(wxEVT_LEFT_DOWN, &MainRenderView::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &MainRenderView::OnLeftUp, this);
  Bind(wxEVT_MIDDLE_DOWN, &MainRenderView::OnMiddleDown, this);
  Bind(wxEVT_LEAVE_WINDOW, &MainRenderView::OnLeave, this);
  Bind(wxEVT_KEY_DOWN, &MainRenderView::OnKeyDown, this);
}

MainRenderView::~MainRenderView() = default;

void MainRenderView::SaveAs(const std::wstring& path) {
  // Without a region renderer there is nothing to save, and no file is written.
  if (RegionRenderer* const renderer = host_.GetRegionRenderer()) renderer->SaveFramebuffer(path, true);
}

std::wstring MainRenderView::ProposedName() const {
  const std::filesystem::path output(GetRenderSettings().GetOutputPath());
  // An output path of out/frame.exr proposes "frame"; an empty path falls back to the tab's title.
  return output.empty() ? CanvasView::ProposedName() : output.stem().wstring();
}

void MainRenderView::UpdateTabTitle() { SetTabText(TitleWithZoom("Current render")); }

void MainRenderView::PaintOverlay(wxDC& dc) {
  if (host_.GetDiagnosticsMode() != kInfoMode) return;
  StatisticsTextWriter writer(dc, statisticsFont_, 14, 14);
  writer.WriteLine(TotalMemoryLine(GetWorkingSetSize()));
  writer.WriteLine(TextureMemoryLine(host_.GetTextureTileCounts()));
}

void MainRenderView::HandleMouseMove(const wxMouseEvent& event) {
  CanvasView::HandleMouseMove(event);
  const Canvas::SoftCanvas& canvas = *GetCanvas();
  // The button images from before the move, for the comparison at the end. Holding them keeps the
  // old images alive, so a new image cannot reuse an old address and pass as unchanged.
  const std::shared_ptr<Image> topRight = canvas.GetCurrentTopRightButton();
  const std::shared_ptr<Image> bottomLeft = canvas.GetCurrentBottomLeftButton();
  if (!tracking_) {
    // The first move after the pointer came in only starts watching for it to leave.
    tracking_ = true;
  } else {
    const Canvas::WindowPoint point = ToWindowPoint(event.GetPosition());
    const std::uint32_t colour = ShownColourAt(event.GetPosition());
    MouseHandler::OnMouseMove(point);
    // The overlay is tested before the image, so a point on it sets the cursor but reports no
    // pixel.
    if (canvas.HitOverlay(point)) {
      const bool overButton = canvas.HitTopRightButton(point) || canvas.HitBottomLeftButton(point);
      ShowCursor(overButton ? CursorShape::Hand : CursorShape::Arrow);
    } else if (const std::optional<Pixel::Position> pixel = canvas.WindowToImage(point)) {
      // While the page is not interactive a click on the image opens the web page, hence the hand.
      ShowCursor(IsInteractive() ? CursorShape::Arrow : CursorShape::Hand);
      const std::int32_t x = NarrowSigned32(pixel->x);
      const std::int32_t y = NarrowSigned32(pixel->y);
      if (host_.IsPixelInfoShown()) host_.ReportPixelUnderMouse(x, y, colour);
    } else {
      host_.ReportMouseOutOfImage();
    }
  }
  if (canvas.GetCurrentTopRightButton() != topRight || canvas.GetCurrentBottomLeftButton() != bottomLeft)
    host_.PostRedraw();
}

void MainRenderView::OnLeave(wxMouseEvent& event) {
  event.Skip();
  // The next move then counts as an arrival again and reports nothing.
  tracking_ = false;
  host_.ReportMouseOutOfImage();
}

void MainRenderView::OnLeftDown(wxMouseEvent& event) {
  MouseHandler::OnLButtonDown(ToWindowPoint(event.GetPosition()));
  host_.PostRedraw();
  event.Skip();
}

void MainRenderView::OnLeftUp(wxMouseEvent& event) {
  MouseHandler::OnLButtonUp(MouseFlags(event));
  host_.PostRedraw();
  event.Skip();
}

void MainRenderView::OnMiddleDown(wxMouseEvent& event) {
  event.Skip();
  Refresh(true);
}

void MainRenderView::OnKeyDown(wxKeyEvent& event) {
  // F1 is consumed here; other keys go on to the default handling.
  if (event.GetKeyCode() == WXK_F1)
    host_.OpenHelp();
  else
    event.Skip();
}

void MainRenderView::OnOverlayClicked(std::uint32_t) { host_.OpenProductWebPage(); }

void MainRenderView::OnBottomLeftButton() {
  const std::wstring lastModified = host_.GetOverlayLastModified();
  // An empty time is not stored, so an earlier registry value stays.
  if (!lastModified.empty()) WriteRegistryString(L"overlayTime", lastModified);
}

void MainRenderView::OnImageClicked(const Pixel::Position&) {
  if (!IsInteractive()) host_.OpenProductWebPage();
}

}  // namespace Orvex
