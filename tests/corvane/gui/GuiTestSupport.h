#pragma once
// Test support for the window tests: per-user folders in a scratch folder, a view host double
// and a page that records its saves.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>
#include <vector>

#include "corvane/gui/CViewPage.h"
#include "corvane/gui/CViewSelector.h"
#include "corvane/gui/ViewHost.h"
#include "platform/ScratchFolder.h"
#include "platform/SocketTestSupport.h"

namespace testing_support {

class ViewHostDouble final : public Orvex::ViewHost {
 public:
  std::int32_t GetDiagnosticsMode() const override { return 6; }
  bool IsPixelInfoShown() const override { return false; }
  std::wstring GetOverlayLastModified() const override { return {}; }
  Orvex::RegionRenderer* GetRegionRenderer() override { return nullptr; }
  std::pair<std::uint32_t, std::uint32_t> GetTextureTileCounts() const override { return {0, 0}; }
  void ReportPixelUnderMouse(std::int32_t, std::int32_t, std::uint32_t) override {}
  void ReportMouseOutOfImage() override {}
  void PostRedraw() override {}
  void OpenHelp() override {}
  void OpenProductWebPage() override {}
};

class RecordingPage final : public Orvex::CViewPage {
 public:
  explicit RecordingPage(Orvex::CViewSelector& selector) : CViewPage(selector, "recording") {}
  void SaveAs(const std::wstring& path) override { saved.push_back(path); }
  std::vector<std::wstring> saved;
};

// A failed check of the window library fails the test instead of opening its modal report.
inline void FailOnLibraryAsserts() {
  wxSetAssertHandler(
      [](const wxString& file, int line, const wxString& function, const wxString& condition, const wxString& message) {
        ADD_FAILURE_AT(file.utf8_str().data(), line)
            << function.utf8_str().data() << ": " << condition.utf8_str().data() << " " << message.utf8_str().data();
      });
}

// Handles what is queued for the GUI thread.
inline void PumpEvents() {
  for (int round = 0; round < 3; ++round) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

// Every per-user folder in a scratch folder.
struct UserFolders {
  ScratchFolder scratch;
  ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (scratch / "config").string()};
};

}  // namespace testing_support
