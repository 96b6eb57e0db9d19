#pragma once
// What the view pages need of the application: its display state, the render thread's region
// renderer and the actions that leave the window layer. Implemented by the application object.
#include <cstdint>
#include <string>
#include <utility>

namespace Orvex {

class RegionRenderer;

class ViewHost {
 public:
  virtual ~ViewHost() = default;

  // 0 "Supersampling" ... 5 "Info", 6 "None".
  virtual std::int32_t GetDiagnosticsMode() const = 0;
  virtual bool IsPixelInfoShown() const = 0;
  // The overlay's last-modified text from the picture fetch; empty when unknown.
  virtual std::wstring GetOverlayLastModified() const = 0;
  // The render thread's region renderer; null when there is none.
  virtual RegionRenderer* GetRegionRenderer() = 0;
  // The texture cache's two tile counts: 16 KiB tiles, then 64 KiB tiles.
  virtual std::pair<std::uint32_t, std::uint32_t> GetTextureTileCounts() const = 0;

  // `colour` as read from the screen: red in the low byte, then green, then blue.
  virtual void ReportPixelUnderMouse(std::int32_t x, std::int32_t y, std::uint32_t colour) = 0;
  virtual void ReportMouseOutOfImage() = 0;
  // Queues the Redraw thread message to the GUI thread.
  virtual void PostRedraw() = 0;
  // The Help menu command: opens the help file or shows its error box.
  virtual void OpenHelp() = 0;
  virtual void OpenProductWebPage() = 0;
};

}  // namespace Orvex
