#pragma once
// An image page drawn through a software canvas: the wheel zooms about the cursor and a
// left-button drag pans, while the page is interactive.
#include "corvane/gui/CViewPage.h"
#include "output/canvas/WindowGeometry.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include <cstdint>
#include <memory>

class wxDC;

namespace Orvex::Canvas {
class SoftCanvas;
}

namespace Orvex {

class CanvasView : public CViewPage {
 public:
  enum class CursorShape { Arrow, Hand };

  // A grey (0.5, 0.5, 0.5) canvas; interactive.
  CanvasView(CViewSelector& selector, const wxString& title);
  ~CanvasView() override;

  void SetInteractive(bool interactive) { interactive_ = interactive; }
  bool IsInteractive() const { return interactive_; }
  const std::shared_ptr<Canvas::SoftCanvas>& GetCanvas() const { return canvas_; }

  // What a paint does, into any DC: the first paint fits the image, then the tab text, the
  // canvas and the page's overlay.
  void PaintTo(wxDC& dc);
  // The colour the last paint showed at a client point, red in the low byte; 0 outside it.
  std::uint32_t ShownColourAt(const wxPoint& point) const;
  CursorShape GetCursorShape() const { return cursorShape_; }

 protected:
  // Refreshes the tab text; plain canvas pages keep theirs.
  virtual void UpdateTabTitle() {}
  // Draws over the image after the canvas.
  virtual void PaintOverlay(wxDC&) {}
  // Dragging; pages that add to mouse moves run this first.
  virtual void HandleMouseMove(const wxMouseEvent& event);

  // `name` + " (" + zoom percentage + "%)".
  wxString TitleWithZoom(const wxString& name) const;
  // The page's window rectangle in screen coordinates.
  Canvas::WindowRect ScreenRect() const;
  void ShowCursor(CursorShape shape);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnMouseMove(wxMouseEvent& event);

  bool interactive_ = true;
  bool firstPaintPending_ = true;
  std::shared_ptr<Canvas::SoftCanvas> canvas_;
  wxBitmap shown_;
  // The last paint as pixels, made when a colour is first read from it.
  mutable wxImage shownImage_;
  CursorShape cursorShape_ = CursorShape::Arrow;
};

}  // namespace Orvex
