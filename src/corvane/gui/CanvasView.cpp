/*
 * Draws a page by letting the canvas render into an off-screen bitmap, adding the page's overlay
 * and copying the result to the window. The bitmap is kept, so ShownColourAt answers from what was
 * last painted, overlay included. Mouse and size events change the canvas state and request a
 * repaint instead of drawing themselves. The canvas is given the window's rectangle in screen
 * coordinates, so the wheel and drag handlers convert the cursor position to match.
 */
#include "corvane/gui/CanvasView.h"

#include "corvane/gui/WxDeviceContext.h"
#include "output/canvas/SoftCanvas.h"
#include "output/canvas/ZoomSteps.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace Orvex {

CanvasView::CanvasView(CViewSelector& selector, const wxString& title)
    : CViewPage(selector, title), canvas_(std::make_shared<Canvas::SoftCanvas>(Colour(0.5f, 0.5f, 0.5f, 1.0f))) {
  // Every pixel is drawn by the paint; erasing first would only flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CanvasView::OnPaint, this);
  Bind(wxEVT_SIZE, &CanvasView::OnSize, this);
  Bind(wxEVT_MOUSEWHEEL, &CanvasView::OnMouseWheel, this);
  Bind(wxEVT_MOTION, &CanvasView::OnMouseMove, this);
}

CanvasView::~CanvasView() = default;

Canvas::WindowRect CanvasView::ScreenRect() const {
  // A window not yet on screen has its size but no screen position.
  const wxPoint origin = IsShownOnScreen() ? GetScreenPosition() : wxPoint(0, 0);
  const wxSize size = GetSize();
  // Right and bottom are exclusive: origin (100, 50) with size 640 x 480 gives 100, 50, 740, 530.
  return {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
}

wxString CanvasView::TitleWithZoom(const wxString& name) const {
  // A zoom factor of 1.5 becomes 150 and shows as "name (150%)".
  const double percent = static_cast<double>(Canvas::ZoomFactor(canvas_->GetZoomIndex())) * 100.0;
  return wxString::Format("%s (%.0f%%)", name, percent);
}

void CanvasView::ShowCursor(CursorShape shape) {
  cursorShape_ = shape;
  SetCursor(wxCursor(shape == CursorShape::Hand ? wxCURSOR_HAND : wxCURSOR_ARROW));
}

void CanvasView::PaintTo(wxDC& dc) {
  // Fitting waits for the first paint, so it uses the window rectangle of that moment; later
  // paints leave the user's zoom and pan alone.
  if (firstPaintPending_) {
    canvas_->SetWindowRect(ScreenRect());
    canvas_->FitToWindow();
    firstPaintPending_ = false;
  }
  if (canvas_->GetImageWidth() != 0 && canvas_->GetImageHeight() != 0) UpdateTabTitle();
  WxDeviceContext target(canvas_->GetWindowWidth(), canvas_->GetWindowHeight());
  canvas_->Draw(target);
  shown_ = target.GetBitmap();
  // Drops the pixels of the previous paint; ShownColourAt converts the new bitmap when next asked.
  shownImage_ = wxImage();
  if (!shown_.IsOk()) return;
  {
    // The inner scope ends the memory DC, which releases the bitmap before it is drawn below; a
    // bitmap must not be drawn while selected into another DC.
    wxMemoryDC overlay(shown_);
    PaintOverlay(overlay);
  }
  dc.DrawBitmap(shown_, 0, 0, false);
}

std::uint32_t CanvasView::ShownColourAt(const wxPoint& point) const {
  if (!shown_.IsOk()) return 0;
  if (!shownImage_.IsOk()) shownImage_ = shown_.ConvertToImage();
  if (point.x < 0 || point.y < 0 || point.x >= shownImage_.GetWidth() || point.y >= shownImage_.GetHeight())
    return 0;
  const std::uint32_t red = shownImage_.GetRed(point.x, point.y);
  const std::uint32_t green = shownImage_.GetGreen(point.x, point.y);
  const std::uint32_t blue = shownImage_.GetBlue(point.x, point.y);
  // Red 64, green 128 and blue 255 give 0xFF8040.
  return red | green << 8 | blue << 16;
}

void CanvasView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  PaintTo(dc);
}

void CanvasView::OnSize(wxSizeEvent& event) {
  event.Skip();
  canvas_->SetWindowRect(ScreenRect());
  Refresh(false);
}

void CanvasView::OnMouseWheel(wxMouseEvent& event) {
  event.Skip();
  if (!interactive_ || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
  const Canvas::WindowRect window = ScreenRect();
  const wxPoint cursor = ClientToScreen(event.GetPosition());
  const Canvas::WindowPoint onScreen{cursor.x, cursor.y};
  if (event.GetWheelRotation() > 0)
    canvas_->ZoomInAt(window, onScreen);
  else if (event.GetWheelRotation() < 0 && canvas_->GetZoomIndex() != 0)
    canvas_->ZoomOutAt(window, onScreen);
  canvas_->SetWindowRect(ScreenRect());
  Refresh(false);
  UpdateTabTitle();
}

void CanvasView::HandleMouseMove(const wxMouseEvent& event) {
  if (!interactive_) return;
  const wxPoint cursor = ClientToScreen(event.GetPosition());
  // Drag gets the button state on every move, pressed or not; its result decides both the cursor
  // and whether to repaint.
  if (canvas_->Drag(event.LeftIsDown(), static_cast<float>(cursor.x), static_cast<float>(cursor.y))) {
    ShowCursor(CursorShape::Hand);
    Refresh(false);
  } else {
    ShowCursor(CursorShape::Arrow);
  }
}

void CanvasView::OnMouseMove(wxMouseEvent& event) {
  event.Skip();
  HandleMouseMove(event);
}

}  // namespace Orvex
