#pragma once
// One tab of the view selector: an image page that can be saved and asked before it closes.
#include <wx/panel.h>

#include <string>

namespace Orvex {

class CViewSelector;

class CViewPage : public wxPanel {
 public:
  // A child of the selector; CViewSelector::AddViewPage shows it under `title`.
  CViewPage(CViewSelector& selector, const wxString& title);
  ~CViewPage() override;
  CViewPage(const CViewPage&) = delete;
  CViewPage& operator=(const CViewPage&) = delete;

  // Writes the page's image to `path`; failures are logged by the image writer.
  virtual void SaveAs(const std::wstring& path) = 0;
  // Whether the page may be closed now.
  virtual bool QueryClose();
  // The name Save As proposes for an image not saved yet: the page's title, without the mark
  // of an unsaved autosave.
  virtual std::wstring ProposedName() const;

  // The path the page was last saved to; empty until Save As stores one.
  const std::wstring& GetFileName() const { return fileName_; }
  void SetFileName(std::wstring path) { fileName_ = std::move(path); }
  const wxString& GetInitialTitle() const { return initialTitle_; }

 protected:
  // Changes this page's tab text.
  void SetTabText(const wxString& text);
  CViewSelector& GetSelector() const { return selector_; }

 private:
  CViewSelector& selector_;
  wxString initialTitle_;
  std::wstring fileName_;
};

}  // namespace Orvex
