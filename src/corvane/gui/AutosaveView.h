#pragma once
// A page showing an autosave file of an earlier run; saving it elsewhere deletes the file, and
// closing it unsaved asks whether to delete it.
#include "corvane/gui/CanvasView.h"

#include <functional>
#include <memory>
#include <string>

class Image;

namespace Orvex {

class AutosaveView final : public CanvasView {
 public:
  // Shows the box and answers wxYES, wxNO or wxCANCEL; tests replace it.
  using Prompt = std::function<int(wxWindow* owner, const wxString& text, const wxString& caption, long style)>;

  AutosaveView(CViewSelector& selector, std::wstring autosavePath);
  ~AutosaveView() override;

  void SaveAs(const std::wstring& path) override;
  bool QueryClose() override;

  const std::wstring& GetAutosavePath() const { return autosavePath_; }
  static void SetPrompt(Prompt prompt);

 private:
  std::wstring autosavePath_;
  std::unique_ptr<Image> image_;
};

}  // namespace Orvex
