#pragma once
// The modeless pixel info window: where the mouse points with the colour there, the swatch,
// and what the framebuffer holds for the pixel last clicked.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "corvane/SamplePositions.h"
#include "corvane/gui/CPixelInfoColourBtn.h"

namespace Orvex {

class CPixelInfoDlg : public wxDialog {
 public:
  static constexpr int PositionTextId = 1001;
  static constexpr int SwatchId = 1003;
  static constexpr int SampleTextId = 1004;

  // `onDestroy` runs once, when the window goes: it clears the application's flag and the
  // menu's check.
  explicit CPixelInfoDlg(std::function<void()> onDestroy, wxWindow* parent = nullptr);

  void SetPositionText(const std::wstring& text);
  void SetSampleText(const std::wstring& text, const std::optional<SamplePositions>& positions = std::nullopt);
  // `colour`: red in the low byte, then green, then blue.
  void SetSwatchColour(std::uint32_t colour);
  void ClearSwatchColour();

  // Close, Enter and Esc come here: runs `onDestroy`, then destroys the window, which deletes
  // this object once pending events are handled. Drop every pointer to it in `onDestroy`.
  bool DestroyWindow();

  const CPixelInfoColourBtn& GetSwatch() const { return *swatch_; }

 private:
  std::function<void()> onDestroy_;
  std::wstring positionText_ = L"Mouse points to nowhere";
  std::wstring sampleText_ = L"Click on image to see all info for the pixel";
  CPixelInfoColourBtn* swatch_;
  std::optional<std::uint32_t> currentColour_;
  wxFont font_;
  wxStaticText* positionControl_;
  wxTextCtrl* sampleControl_;
  bool destroyed_ = false;
};

}  // namespace Orvex
