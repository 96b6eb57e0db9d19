/*
 * Shows texts and a colour pushed in from outside, keeping a copy of each beside the control that
 * displays it. The constructor fills the controls from those copies, so the initial texts appear
 * at once; the setters then update copy and control together. The button and close events bound
 * here all end in DestroyWindow.
 */
#include "corvane/gui/CPixelInfoDlg.h"

#include <wx/button.h>

#include "corvane/gui/DialogUnits.h"

namespace Orvex {

CPixelInfoDlg::CPixelInfoDlg(std::function<void()> onDestroy, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Pixel info"),
      onDestroy_(std::move(onDestroy)),
      font_(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE).FaceName("Courier New")) {
  SetDialogClientSize(*this, 253, 131);
  auto* close = new wxButton(this, wxID_OK, "Close", DialogPoint(*this, 196, 110), DialogSize(*this, 50, 14));
  close->SetDefault();
  positionControl_ = new wxStaticText(this, PositionTextId, wxString(positionText_), DialogPoint(*this, 60, 7),
                                      DialogSize(*this, 186, 46), wxST_NO_AUTORESIZE);
  swatch_ = new CPixelInfoColourBtn(this, SwatchId, DialogPoint(*this, 7, 7), DialogSize(*this, 49, 46));
  sampleControl_ = new wxTextCtrl(this, SampleTextId, wxString(sampleText_), DialogPoint(*this, 7, 56),
                                  DialogSize(*this, 239, 48), wxTE_MULTILINE | wxTE_READONLY);
  sampleControl_->SetFont(font_);
  swatch_->SetColour(currentColour_);

  // These handlers do not skip the event, so wxDialog's own handling, which would merely hide a
  // modeless dialog, does not run.
  for (const int id : {wxID_OK, wxID_CANCEL}) {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DestroyWindow(); }, id);
  }
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { DestroyWindow(); });
}

void CPixelInfoDlg::SetPositionText(const std::wstring& text) {
  positionText_ = text;
  positionControl_->SetLabelText(wxString(positionText_));
}

void CPixelInfoDlg::SetSampleText(const std::wstring& text, const std::optional<SamplePositions>& positions) {
  sampleText_ = text;
  sampleControl_->ChangeValue(wxString(sampleText_));
  // Without positions the swatch keeps the marks it had.
  if (positions) swatch_->SetSamples(*positions);
}

void CPixelInfoDlg::SetSwatchColour(std::uint32_t colour) {
  currentColour_ = colour;
  swatch_->SetColour(currentColour_);
}

void CPixelInfoDlg::ClearSwatchColour() {
  currentColour_.reset();
  swatch_->SetColour(currentColour_);
}

bool CPixelInfoDlg::DestroyWindow() {
  if (destroyed_) return true;
  // Set before the callback runs, so a nested call from it returns at the check above and cannot
  // run it twice.
  destroyed_ = true;
  if (onDestroy_) onDestroy_();
  return Destroy();
}

}  // namespace Orvex
