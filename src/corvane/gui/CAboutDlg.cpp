/*
 * Builds the About box with fixed controls, then fills in the caption and product line when the
 * dialog is initialised. The constructor's title and "Corvane" label are starting values for that
 * second step.
 */
#include "corvane/gui/CAboutDlg.h"

#include <wx/button.h>
#include <wx/statbmp.h>

#include "corvane/AboutTexts.h"
#include "corvane/gui/DialogUnits.h"
#include "corvane/gui/ProgramIcon.h"

namespace Orvex {

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Corvane") {
  SetDialogClientSize(*this, 265, 55);
  new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(), DialogPoint(*this, 11, 17));
  productLine_ = new wxStaticText(this, ProductLineId, "Corvane", DialogPoint(*this, 40, 10),
                                  DialogSize(*this, 210, 8), wxST_NO_AUTORESIZE);
  new wxStaticText(this, wxID_ANY, wxString::FromUTF8(AboutCopyright), DialogPoint(*this, 40, 25),
                   DialogSize(*this, 119, 8), wxST_NO_AUTORESIZE);
  auto* ok = new wxButton(this, wxID_OK, "OK", DialogPoint(*this, 208, 32), DialogSize(*this, 50, 16));
  ok->SetDefault();
  Bind(wxEVT_INIT_DIALOG, &CAboutDlg::OnInitDialog, this);
}

void CAboutDlg::OnInitDialog(wxInitDialogEvent& event) {
  // The caption is derived from the title already set, of which at most 1024 characters are used.
  SetTitle(wxString::FromUTF8(AboutCaption(GetTitle().Left(1024).utf8_string())));
  productLine_->SetLabelText(wxString::FromUTF8(AboutProductLine(GetProgramVersionText())));
  // Skipping lets the library's own dialog initialisation run as well.
  event.Skip();
}

}  // namespace Orvex
