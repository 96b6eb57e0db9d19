#include "corvane/gui/CViewSelector.h"

#include "corvane/AutosaveListing.h"
#include "corvane/gui/AutosaveView.h"
#include "corvane/gui/MainRenderView.h"

#include <algorithm>

namespace Orvex {

CViewSelector::CViewSelector(wxWindow* parent, ViewHost& host, const std::wstring& instanceName)
    : wxNotebook(parent, wxID_ANY), host_(host), mainView_(*new MainRenderView(*this, host)) {
  AddViewPage(mainView_);
  for (const std::wstring& path : ChooseAutosavePages(instanceName)) AddViewPage(*new AutosaveView(*this, path));
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CViewSelector::OnPageChanged, this);
  Bind(wxEVT_SIZE, &CViewSelector::OnSize, this);
  Bind(wxEVT_SET_FOCUS, &CViewSelector::OnSetFocus, this);
}

// Every page goes, without being asked; while this object is still whole, as removing pages
// can report selection changes.
CViewSelector::~CViewSelector() {
  Unbind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CViewSelector::OnPageChanged, this);
  DeleteAllPages();
}

void CViewSelector::AddViewPage(CViewPage& page) { AddPage(&page, page.GetInitialTitle(), false); }

CViewPage* CViewSelector::GetActiveViewPage() const {
  const int index = GetSelection();
  return index == wxNOT_FOUND ? nullptr : static_cast<CViewPage*>(GetPage(static_cast<size_t>(index)));
}

void CViewSelector::FitActivePage() {
  CViewPage* const page = GetActiveViewPage();
  if (page == nullptr) return;
  // The tab area: the client area less what the tabs and the frame around a page take.
  const wxSize chrome = CalcSizeFromPage(wxSize(0, 0));
  const wxSize client = GetClientSize();
  page->SetSize(std::max(0, client.x - chrome.x), std::max(0, client.y - chrome.y));
  page->Refresh(false);
}

void CViewSelector::CloseActivePage() {
  const int index = GetSelection();
  if (index == wxNOT_FOUND || index == 0) return;
  if (!GetActiveViewPage()->QueryClose()) return;
  DeletePage(static_cast<size_t>(index));
}

void CViewSelector::SetPageTabText(const CViewPage& page, const wxString& text) {
  const int index = FindPage(&page);
  // Every paint of an image page sets its text: an unchanged one is left alone, so that the
  // tabs are not laid out again.
  if (index != wxNOT_FOUND && GetPageText(static_cast<size_t>(index)) != text)
    SetPageText(static_cast<size_t>(index), text);
}

void CViewSelector::OnPageChanged(wxBookCtrlEvent& event) {
  event.Skip();
  // The toolkit lays out the newly shown page after reporting the change: fit it after that.
  CallAfter([this] { FitActivePage(); });
}

void CViewSelector::OnSetFocus(wxFocusEvent& event) {
  event.Skip();
  if (CViewPage* const page = GetActiveViewPage()) page->SetFocus();
}

void CViewSelector::OnSize(wxSizeEvent& event) {
  event.Skip();
  CallAfter([this] { FitActivePage(); });
}

}  // namespace Orvex
