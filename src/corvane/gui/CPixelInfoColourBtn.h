#pragma once
// The pixel info window's colour swatch: the colour under the mouse (a checkerboard without
// one) in a bevelled frame, with the pixel's sample positions marked in red.
#include <cstdint>
#include <optional>

#include <wx/dc.h>
#include <wx/window.h>

#include "corvane/SamplePositions.h"

namespace Orvex {

class CPixelInfoColourBtn : public wxWindow {
 public:
  CPixelInfoColourBtn(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

  // `colour` as the screen gives it: red in the low byte, then green, then blue. Repaints.
  void SetColour(std::optional<std::uint32_t> colour);
  void SetSamples(const SamplePositions& samples);

  // Paints the whole swatch over the client area into `dc`, through an off-screen bitmap.
  void DrawItem(wxDC& dc) const;

 private:
  void OnPaint(wxPaintEvent& event);

  std::optional<std::uint32_t> colour_;
  SamplePositions samples_;
};

}  // namespace Orvex
