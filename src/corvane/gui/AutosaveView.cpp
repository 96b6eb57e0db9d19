#include "corvane/gui/AutosaveView.h"

// Window headers come before FreeImage.h, which defines _WINDOWS_.
#include <wx/msgdlg.h>

#include "corvane/AppFolders.h"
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

// A file that is already gone or cannot be removed stays as it is.
void DeleteFile(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove(NativePath(path), ignored);
}

}  // namespace

AutosaveView::AutosaveView(CViewSelector& selector, std::wstring autosavePath)
    : CanvasView(selector, "Autosaved render*"), autosavePath_(std::move(autosavePath)) {
  {
    // The render side saves its framebuffer under this lock, so files are never read half-written by it.
    const std::lock_guard lock(GetFramebufferLock());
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

void AutosaveView::SaveAs(const std::wstring& path) {
  bool saved = false;
  {
    const std::lock_guard lock(GetFramebufferLock());
    saved = SaveImageByExtension(path, *image_, true, GetGlobalColourCorrection());
  }
  if (!saved) return;
  SetTabText("Autosaved render");
  DeleteFile(autosavePath_);
}

bool AutosaveView::QueryClose() {
  if (!GetFileName().empty()) return true;
  const int answer = CurrentPrompt()(this, "The auto-saved image has not been saved. Do you wish to delete it?",
                                     "Auto-saved image not saved", wxYES_NO | wxCANCEL | wxICON_WARNING);
  if (answer == wxCANCEL) return false;
  if (answer == wxYES) DeleteFile(autosavePath_);
  return true;
}

}  // namespace Orvex
