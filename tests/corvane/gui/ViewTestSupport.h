/*
 * Gives view tests a recording host, helpers that paint and send mouse events, and a fixture that
 * builds a real selector in a frame. SetUp points three folder variables at a fresh folder, a test
 * or derived fixture then calls MakeSelector, and TearDown deletes the frame before it restores
 * the variables and removes the folder. The mouse helpers hand their event straight to the
 * window's handler, so a test can read the host's counters on the next line.
 */
#pragma once
// A frame holding a view selector over an application double, with the user's folders in a
// fresh temporary folder.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "corvane/gui/CViewSelector.h"
#include "corvane/gui/CanvasView.h"
#include "corvane/gui/ViewHost.h"
#include "output/canvas/SoftCanvas.h"

namespace Orvex::test {

struct PixelReportCall {
  std::int32_t x;
  std::int32_t y;
  std::uint32_t colour;
};

// The getters return public fields that a test sets before it drives a view, and the report and
// open calls only record or count, so a test can reset the counters between steps.
class ViewHostDouble : public ViewHost {
 public:
  std::int32_t GetDiagnosticsMode() const override { return diagnosticsMode; }
  bool IsPixelInfoShown() const override { return pixelInfoShown; }
  std::wstring GetOverlayLastModified() const override { return overlayLastModified; }
  RegionRenderer* GetRegionRenderer() override { return regionRenderer; }
  std::pair<std::uint32_t, std::uint32_t> GetTextureTileCounts() const override { return {0, 0}; }
  void ReportPixelUnderMouse(std::int32_t x, std::int32_t y, std::uint32_t colour) override {
    pixelReports.push_back({x, y, colour});
  }
  void ReportMouseOutOfImage() override { ++outOfImageReports; }
  void PostRedraw() override { ++redraws; }
  void OpenHelp() override { ++helpOpened; }
  void OpenProductWebPage() override { ++webPageOpened; }

  std::int32_t diagnosticsMode = 6;
  bool pixelInfoShown = true;
  std::wstring overlayLastModified;
  RegionRenderer* regionRenderer = nullptr;
  std::vector<PixelReportCall> pixelReports;
  int outOfImageReports = 0;
  int redraws = 0;
  int helpOpened = 0;
  int webPageOpened = 0;
};

// `count` pixels of one colour.
inline std::vector<std::uint32_t> Uniform(std::size_t count, std::uint32_t word) {
  return std::vector<std::uint32_t>(count, word);
}

// The region starts at the origin, so `words` is expected to hold width times height entries.
inline void SetImage(CanvasView& view, std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> words) {
  view.GetCanvas()->SetImage(words, Pixel::Region(0, 0, width, height));
}

// Paints the page into a bitmap of its client size, as a paint would.
inline void Paint(CanvasView& view) {
  wxBitmap bitmap(view.GetClientSize());
  wxMemoryDC dc(bitmap);
  view.PaintTo(dc);
}

inline wxMouseEvent MouseEvent(wxEventType type, wxWindow& window, wxPoint point) {
  wxMouseEvent event(type);
  event.SetEventObject(&window);
  event.SetPosition(point);
  return event;
}

// A rotation of 120 equals the delta and so is one full notch; 60 would be half a notch, and a
// negative value turns the other way.
inline void Wheel(wxWindow& window, int rotation, wxPoint point = {10, 10}) {
  wxMouseEvent event = MouseEvent(wxEVT_MOUSEWHEEL, window, point);
  event.m_wheelRotation = rotation;
  event.m_wheelDelta = 120;
  event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
  window.GetEventHandler()->ProcessEvent(event);
}

// `leftDown` is the button state that the event carries, apart from its type: a press passes true,
// a release leaves it false.
inline void Mouse(wxWindow& window, wxEventType type, wxPoint point, bool leftDown = false) {
  wxMouseEvent event = MouseEvent(type, window, point);
  event.SetLeftDown(leftDown);
  window.GetEventHandler()->ProcessEvent(event);
}

class ViewSelectorTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side apart, and the test's name keeps
    // the tests of one program apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("corvane-views-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left behind under this name must not lend its
    // files to the test.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
      const char* old = std::getenv(name);
      // The value is copied before setenv replaces it; a variable that was not set is kept as
      // nullopt, so that TearDown unsets it instead of leaving it empty.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, folder_.c_str(), 1);
    }
  }

  // Deleting a null frame does nothing, so a test need not make a selector, but one that deletes
  // the frame itself must set frame_ to null.
  void TearDown() override {
    // At once: the pages refer to the host double, which goes with the test.
    delete frame_;
    // What is still queued gets handled while the host double and the folder exist.
    wxTheApp->ProcessPendingEvents();
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::filesystem::remove_all(folder_);
  }

  // A shown frame whose selector's pages measure about `pageSize`.
  CViewSelector& MakeSelector(wxSize pageSize = {320, 200}) {
    frame_ = new wxFrame(nullptr, wxID_ANY, "views");
    selector_ = new CViewSelector(frame_, host_, L"");
    frame_->SetClientSize(pageSize + wxSize(40, 80));
    frame_->Show();
    // GTK sizes a shown window through events, so several rounds run before a test measures the
    // pages.
    for (int i = 0; i < 5; ++i) wxYield();
    return *selector_;
  }

  std::filesystem::path folder_;
  ViewHostDouble host_;
  wxFrame* frame_ = nullptr;
  CViewSelector* selector_ = nullptr;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace Orvex::test
