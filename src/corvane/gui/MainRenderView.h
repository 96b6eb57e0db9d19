#pragma once
// The first tab: the render as it converges. Its canvas is the main canvas that the render
// side pushes into; it reports the pixel under the mouse and handles the start-up overlay.
#include "corvane/gui/CanvasView.h"
#include "output/canvas/MouseHandler.h"

#include <wx/font.h>

namespace Orvex {

class ViewHost;

class MainRenderView final : public CanvasView, public Canvas::MouseHandler {
 public:
  // Publishes its canvas as the main canvas.
  MainRenderView(CViewSelector& selector, ViewHost& host);
  ~MainRenderView() override;

  // Saves the region renderer's framebuffer with alpha.
  void SaveAs(const std::wstring& path) override;
  // The name of the render's own output file, when the scene gave one.
  std::wstring ProposedName() const override;
  bool IsTracking() const { return tracking_; }

 protected:
  void UpdateTabTitle() override;
  void PaintOverlay(wxDC& dc) override;
  void HandleMouseMove(const wxMouseEvent& event) override;

  void OnOverlayClicked(std::uint32_t flags) override;
  void OnBottomLeftButton() override;
  void OnImageClicked(const Pixel::Position& pixel) override;

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMiddleDown(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);

  ViewHost& host_;
  bool tracking_ = false;
  wxFont statisticsFont_;
};

}  // namespace Orvex
