#pragma once
// A canvas draw target that turns the window buffer into one bitmap, shown with one blit.
#include "output/canvas/DeviceContext.h"

#include <wx/bitmap.h>

#include <cstdint>
#include <vector>

namespace Orvex {

class WxDeviceContext final : public Canvas::DeviceContext {
 public:
  // A buffer of width x height zero words.
  WxDeviceContext(std::uint32_t width, std::uint32_t height);

  std::vector<std::uint32_t>& GetBuffer() override { return buffer_; }
  // The buffer's rows as an opaque bitmap; a zero-sized window gives no bitmap.
  void Present(std::uint32_t width, std::uint32_t height) override;
  const wxBitmap& GetBitmap() const { return bitmap_; }

 private:
  std::vector<std::uint32_t> buffer_;
  wxBitmap bitmap_;
};

}  // namespace Orvex
