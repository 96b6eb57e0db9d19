#pragma once
// The About box: the product line with the program's version, the copyright notice and the
// build identifier in the caption. Shown modally by the About command.
#include <wx/dialog.h>
#include <wx/stattext.h>

namespace Orvex {

class CAboutDlg : public wxDialog {
 public:
  static constexpr int ProductLineId = 1007;

  explicit CAboutDlg(wxWindow* parent = nullptr);

 private:
  // Runs when the box is first shown (or InitDialog is called).
  void OnInitDialog(wxInitDialogEvent& event);

  wxStaticText* productLine_;
};

}  // namespace Orvex
