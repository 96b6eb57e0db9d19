#pragma once
// Owning handle of a FreeImage bitmap.
#include <FreeImage.h>

#include <memory>

namespace platform {

struct BitmapUnloader {
  void operator()(FIBITMAP* bitmap) const noexcept {
    if (bitmap != nullptr) FreeImage_Unload(bitmap);
  }
};

using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapUnloader>;

}  // namespace platform
