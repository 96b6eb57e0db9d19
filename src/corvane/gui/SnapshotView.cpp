/*
 * Freezes the current render into a canvas page of its own. The constructor filters the region
 * renderer's colours once, packs them as display words and gives them to the canvas. From then on
 * the page depends on the canvas alone: SaveAs reads the words back from it, so a saved file holds
 * display colours and not the renderer's original values.
 */
#include "corvane/gui/SnapshotView.h"

// Window headers come before FreeImage.h, which defines _WINDOWS_.
#include <wx/datetime.h>

#include "corvane/gui/ViewHost.h"
#include "foundation/Pixel.h"
#include "framebuffer/FilteredPixel.h"
#include "output/DisplayPixels.h"
#include "output/Image.h"
#include "output/ImageSaving.h"
#include "output/canvas/PackColour.h"
#include "output/canvas/SoftCanvas.h"
#include "renderer/RegionRenderer.h"

#include <vector>

namespace Orvex {
namespace {

// "Snapshot @ " and the local time in the user's time format.
wxString SnapshotName() { return "Snapshot @ " + wxDateTime::Now().FormatTime(); }

// The region renderer's filtered image as display pixels; none without a renderer.
std::vector<std::uint32_t> CopyRender(ViewHost& host, std::uint64_t& width, std::uint64_t& height) {
  std::vector<std::uint32_t> words;
  // Set before the early returns, so that a missing renderer or filter gives an empty image of
  // size 0 by 0.
  width = height = 0;
  RegionRenderer* const renderer = host.GetRegionRenderer();
  if (renderer == nullptr) return words;
  const std::shared_ptr<const Filter> filter = renderer->GetFilter();
  if (!filter) return words;
  // The size and the colours are read within one ReadPixels call, so they describe the same grid.
  renderer->ReadPixels([&] {
    const Grid<Colour>& grid = renderer->GetDisplayColours();
    width = grid.GetWidth();
    height = grid.GetHeight();
    const FilterFootprint footprint(*filter, width, height);
    // Lives outside the inner lambda because that lambda returns a reference to it. Each pixel
    // overwrites the last.
    Colour filtered;
    BuildDisplayPixels(words, width, height, [&](std::uint64_t x, std::uint64_t y) -> const Colour& {
      filtered = FilteredPixel(x, y, grid, footprint);
      return filtered;
    });
  });
  return words;
}

}  // namespace

// The name is read back from the base class instead of being built again, since a second call
// could give a later time.
SnapshotView::SnapshotView(CViewSelector& selector, ViewHost& host)
    : CanvasView(selector, SnapshotName()), snapshotName_(GetInitialTitle()) {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint32_t> words = CopyRender(host, width, height);
  GetCanvas()->SetImage(words, Pixel::Region(0, 0, width, height));
}

// Starts from the stored name each time, so zoom texts do not pile up in the title.
void SnapshotView::UpdateTabTitle() { SetTabText(TitleWithZoom(snapshotName_)); }

void SnapshotView::SaveAs(const std::wstring& path) {
  const Canvas::SoftCanvas& canvas = *GetCanvas();
  const std::uint32_t width = canvas.GetImageWidth();
  const std::uint32_t height = canvas.GetImageHeight();
  const std::vector<std::uint32_t> words = canvas.GetPixels();
  Image image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Row by row: with width 4, x = 1 and y = 2 give index 9. The cast makes the product size_t,
      // wider than 32 bits on 64-bit builds. An index past the end of `words` is read as 0.
      const std::size_t index = x + static_cast<std::size_t>(width) * y;
      // The display colour, always opaque.
      Colour colour = Canvas::UnpackColour(index < words.size() ? words[index] : 0u);
      colour.a = 1.0f;
      image.GetPixel(x, y) = colour;
    }
  }
  SaveImageByExtension(path, image, true, nullptr);
}

}  // namespace Orvex
