#include "corvane/gui/CViewPage.h"

#include "corvane/gui/CViewSelector.h"

namespace Orvex {

CViewPage::CViewPage(CViewSelector& selector, const wxString& title)
    : wxPanel(&selector, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      selector_(selector),
      initialTitle_(title) {}

CViewPage::~CViewPage() = default;

bool CViewPage::QueryClose() { return true; }

void CViewPage::SetTabText(const wxString& text) { selector_.SetPageTabText(*this, text); }

}  // namespace Orvex
