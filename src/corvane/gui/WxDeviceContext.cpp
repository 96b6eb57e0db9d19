/*
 * Holds a window's pixels as 32-bit words and, on Present, packs them into the three-byte RGB form
 * that wxImage takes.
 */
#include "corvane/gui/WxDeviceContext.h"

#include <wx/image.h>

#include <cstddef>
#include <cstdlib>

namespace Orvex {

WxDeviceContext::WxDeviceContext(std::uint32_t width, std::uint32_t height)
    : buffer_(static_cast<std::size_t>(width) * height, 0u) {}

void WxDeviceContext::Present(std::uint32_t width, std::uint32_t height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // A size needing more words than the buffer holds would read past its end. After an early return
  // the previous bitmap stays.
  if (count == 0 || count > buffer_.size()) return;
  // wxImage takes ownership of malloc'd RGB bytes.
  auto* rgb = static_cast<unsigned char*>(std::malloc(count * 3));
  if (rgb == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t word = buffer_[i];
    // The top byte is dropped: 0xFF102030 becomes the bytes 10, 20, 30.
    rgb[3 * i] = static_cast<unsigned char>(word >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(word >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(word);
  }
  bitmap_ = wxBitmap(wxImage(static_cast<int>(width), static_cast<int>(height), rgb));
}

}  // namespace Orvex
