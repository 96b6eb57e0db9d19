/*
 * Gives pages their default behaviour: closing is allowed, and tab text changes go through the
 * selector, which looks up the page's tab.
 */
#include "corvane/gui/CViewPage.h"

#include "corvane/gui/CViewSelector.h"

namespace Orvex {

CViewPage::CViewPage(CViewSelector& selector, const wxString& title)
    : wxPanel(&selector, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      selector_(selector),
      initialTitle_(title) {}

CViewPage::~CViewPage() = default;

bool CViewPage::QueryClose() { return true; }

std::wstring CViewPage::ProposedName() const {
  wxString title = initialTitle_;
  // "Scene*" becomes "Scene"; a title without the star stays as it is.
  title.EndsWith("*", &title);
  return title.ToStdWstring();
}

void CViewPage::SetTabText(const wxString& text) { selector_.SetPageTabText(*this, text); }

}  // namespace Orvex
