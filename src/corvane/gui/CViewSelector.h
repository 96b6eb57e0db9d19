#pragma once
// The tabs of the renderer window: the current render first, then the autosaves left by
// earlier runs, then the snapshots. Owns its pages.
#include <wx/notebook.h>

#include <string>

namespace Orvex {

class CViewPage;
class MainRenderView;
class ViewHost;

class CViewSelector : public wxNotebook {
 public:
  // Adds the current-render page and the (at most two) autosave pages of the instance.
  CViewSelector(wxWindow* parent, ViewHost& host, const std::wstring& instanceName);
  ~CViewSelector() override;
  CViewSelector(const CViewSelector&) = delete;
  CViewSelector& operator=(const CViewSelector&) = delete;

  // Appends a page constructed with this selector as its parent; the selection stays.
  void AddViewPage(CViewPage& page);
  // Sizes the active page to the tab area and repaints it.
  void FitActivePage();
  // Closes the active page when it is not the first one and its QueryClose agrees.
  void CloseActivePage();
  void SetPageTabText(const CViewPage& page, const wxString& text);

  // Null when there is no page.
  CViewPage* GetActiveViewPage() const;
  // -1 when there is no page.
  int GetActiveIndex() const { return GetSelection(); }
  MainRenderView& GetMainRenderView() const { return mainView_; }
  ViewHost& GetHost() const { return host_; }

 private:
  void OnPageChanged(wxBookCtrlEvent& event);
  void OnSize(wxSizeEvent& event);
  // Keys go to the active page.
  void OnSetFocus(wxFocusEvent& event);

  ViewHost& host_;
  MainRenderView& mainView_;
};

}  // namespace Orvex
