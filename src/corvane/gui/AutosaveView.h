#pragma once
// A page showing an autosave file of an earlier run; saving it elsewhere deletes the file, and
// closing it unsaved asks whether to delete it. Only the file the page loaded is deleted: one
// written anew under the same path since then (the next "Last render") stays.
#include "corvane/gui/CanvasView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileIdentity.h"

class Image;

namespace Orvex {

class AutosaveView final : public CanvasView {
 public:
  // Shows the box and answers wxYES, wxNO, wxCANCEL or wxOK; tests replace it.
  using Prompt = std::function<int(wxWindow* owner, const wxString& text, const wxString& caption, long style)>;

  AutosaveView(CViewSelector& selector, std::wstring autosavePath);
  ~AutosaveView() override;

  // A failed save says why in a box and keeps the page as it was, unsaved or saved elsewhere.
  void SaveAs(const std::wstring& path) override;
  bool QueryClose() override;

  const std::wstring& GetAutosavePath() const { return autosavePath_; }
  static void SetPrompt(Prompt prompt);

 private:
  void DeleteAutosave() const;

  std::wstring autosavePath_;
  // The file as it was when the page loaded it.
  std::optional<platform::FileIdentity> loaded_;
  std::unique_ptr<Image> image_;
  // Where the last successful save wrote.
  std::wstring savedTo_;
};

}  // namespace Orvex
