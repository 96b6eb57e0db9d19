/*
 * Paints the swatch from a list of fills that SwatchDrawing works out from the client size,
 * whether a colour is set, and the stored sample positions. DrawItem applies the fills in order to
 * an image, so a later fill covers an earlier one, and copies the result to the DC in one step.
 * The setters store state for OnPaint to pick up through DrawItem; of the two, SetColour also
 * requests the repaint.
 */
#include "corvane/gui/CPixelInfoColourBtn.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "corvane/SwatchDrawing.h"

namespace Orvex {
namespace {

// Red is the lowest byte and the top byte is ignored: 0x00FF8040 gives red 64, green 128 and blue
// 255.
wxColour FromColorRef(std::uint32_t colour) {
  return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace

CPixelInfoColourBtn::CPixelInfoColourBtn(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                         const wxSize& size)
    : wxWindow(parent, id, position, size, wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPixelInfoColourBtn::OnPaint, this);
}

void CPixelInfoColourBtn::SetColour(std::optional<std::uint32_t> colour) {
  colour_ = colour;
  Refresh(true);
}

void CPixelInfoColourBtn::SetSamples(const SamplePositions& samples) { samples_ = samples; }

void CPixelInfoColourBtn::DrawItem(wxDC& dc) const {
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour colour = colour_ ? FromColorRef(*colour_) : face;

  // Painted pixel by pixel into an image, so that every edge lands exactly where it is meant to.
  wxImage image(size.x, size.y, false);
  const wxRect bounds(0, 0, size.x, size.y);
  // The image is created without clearing, so its pixels start undefined and the fills together
  // have to cover the whole client area.
  for (const SwatchFill& fill : SwatchDrawing({0, 0, size.x, size.y}, colour_.has_value(), samples_)) {
    // An empty or inverted fill, such as left 5 with right 5, has no pixels to set.
    if (fill.rect.right <= fill.rect.left || fill.rect.bottom <= fill.rect.top) continue;
    // Marks of samples outside the pixel may reach past the edges.
    const wxRect rect = wxRect(fill.rect.left, fill.rect.top, fill.rect.right - fill.rect.left,
                               fill.rect.bottom - fill.rect.top)
                            .Intersect(bounds);
    if (rect.IsEmpty()) continue;
    wxColour paint;
    switch (fill.paint) {
      case SwatchPaint::ButtonFace: paint = face; break;
      case SwatchPaint::ButtonShadow: paint = shadow; break;
      case SwatchPaint::White: paint = *wxWHITE; break;
      case SwatchPaint::Black: paint = *wxBLACK; break;
      case SwatchPaint::Red: paint = wxColour(255, 0, 0); break;
      case SwatchPaint::Colour: paint = colour; break;
    }
    image.SetRGB(rect, paint.Red(), paint.Green(), paint.Blue());
  }
  dc.DrawBitmap(wxBitmap(image), 0, 0, false);
}

void CPixelInfoColourBtn::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DrawItem(dc);
}

}  // namespace Orvex
