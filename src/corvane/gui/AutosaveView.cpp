#include "corvane/gui/AutosaveView.h"

// Window headers come before FreeImage.h, which defines _WINDOWS_.
#include <wx/msgdlg.h>

#include "corvane/AppFolders.h"
#include "corvane/ThreadLogCapture.h"
#include "foundation/Logstream.h"
#include "foundation/Pixel.h"
#include "output/DisplayPixels.h"
#include "output/Image.h"
#include "output/ImageSaving.h"
#include "output/canvas/SoftCanvas.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace Orvex {
namespace {

AutosaveView::Prompt& CurrentPrompt() {
  static AutosaveView::Prompt prompt = [](wxWindow* owner, const wxString& text, const wxString& caption, long style) {
    return wxMessageBox(text, caption, style, owner);
  };
  return prompt;
}

}  // namespace

AutosaveView::AutosaveView(CViewSelector& selector, std::wstring autosavePath)
    : CanvasView(selector, "Autosaved render*"), autosavePath_(std::move(autosavePath)) {
  {
    // The render side saves its framebuffer under this lock, so files are never read half-written by it.
    const std::lock_guard lock(GetFramebufferLock());
    loaded_ = platform::IdentifyFile(NativePath(autosavePath_));
    image_ = std::make_unique<Image>(autosavePath_, GetGlobalColourCorrection());
  }
  const std::uint64_t width = image_->GetWidth();
  const std::uint64_t height = image_->GetHeight();
  std::vector<std::uint32_t> words;
  BuildDisplayPixels(words, width, height,
                     [this](std::uint64_t x, std::uint64_t y) -> const Colour& { return image_->GetPixel(x, y); });
  GetCanvas()->SetImage(words, Pixel::Region(0, 0, width, height));
}

AutosaveView::~AutosaveView() = default;

void AutosaveView::SetPrompt(Prompt prompt) { CurrentPrompt() = std::move(prompt); }

// A file that is already gone or cannot be removed stays as it is; so does one that is no
// longer the file this page loaded.
void AutosaveView::DeleteAutosave() const {
  const std::filesystem::path file = NativePath(autosavePath_);
  const std::lock_guard lock(GetFramebufferLock());
  const std::optional<platform::FileIdentity> now = platform::IdentifyFile(file);
  if (!now) return;
  if (now != loaded_) {
    GetLogstream() << "Kept the autosave " << file.string() << ": it was written again after its tab opened it"
                   << std::endl;
    return;
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

void AutosaveView::SaveAs(const std::wstring& path) {
  bool saved = false;
  std::string reason;
  {
    const ThreadLogCapture writerLog;
    const std::lock_guard lock(GetFramebufferLock());
    saved = SaveImageByExtension(path, *image_, true, GetGlobalColourCorrection());
    reason = writerLog.Text();
  }
  if (!saved) {
    // The frame took the path as the page's file name before the save.
    SetFileName(savedTo_);
    wxString text = "The image could not be saved to " + wxString(path) + ".";
    if (!reason.empty()) text += "\n\n" + wxString::FromUTF8(reason);
    CurrentPrompt()(this, text, "Corvane - Save failed", wxOK | wxICON_ERROR);
    return;
  }
  savedTo_ = path;
  SetTabText("Autosaved render");
  DeleteAutosave();
}

bool AutosaveView::QueryClose() {
  if (!GetFileName().empty()) return true;
  const int answer = CurrentPrompt()(this, "The auto-saved image has not been saved. Do you wish to delete it?",
                                     "Auto-saved image not saved", wxYES_NO | wxCANCEL | wxICON_WARNING);
  if (answer == wxCANCEL) return false;
  if (answer == wxYES) DeleteAutosave();
  return true;
}

}  // namespace Orvex
