#pragma once
// Places a dialog's controls from layouts given in dialog units, which follow the dialog's font.
#include <wx/window.h>

namespace Orvex {

inline wxPoint DialogPoint(const wxWindow& dialog, int x, int y) {
  return dialog.ConvertDialogToPixels(wxPoint(x, y));
}

inline wxSize DialogSize(const wxWindow& dialog, int width, int height) {
  return dialog.ConvertDialogToPixels(wxSize(width, height));
}

// The dialog's client area made width x height dialog units.
inline void SetDialogClientSize(wxWindow& dialog, int width, int height) {
  dialog.SetClientSize(DialogSize(dialog, width, height));
}

}  // namespace Orvex
