/*
 * Builds 32-bit bitmaps from a per-pixel function, encodes them in memory and moves bytes to and
 * from files, so that image tests need no stored pictures. MakeBitmap32 feeds Encode, whose bytes
 * can go to WriteBytes; ReadBytes and CountOf serve to look for text in a written file.
 */
#pragma once
// Test support: small FreeImage bitmaps and their encoded bytes.
#include <FreeImage.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FreeImageBitmap.h"

namespace testing_support {

// A standard bitmap whose pixel (x, y) (y = 0 the top row) is rgba(x, y).
template <class Pixel>
platform::BitmapPtr MakeBitmap32(unsigned width, unsigned height, Pixel rgba) {
  platform::BitmapPtr bitmap(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 32));
  for (unsigned y = 0; y < height; ++y) {
    // FreeImage stores the bottom row first, so row y from the top is scan line height - 1 - y.
    BYTE* line = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(height - 1 - y));
    for (unsigned x = 0; x < width; ++x) {
      const std::uint32_t word = rgba(x, y);  // 0xRRGGBBAA
      BYTE* p = line + x * 4;
      // The FI_RGBA constants give each channel's byte position, which differs between platforms.
      p[FI_RGBA_RED] = static_cast<BYTE>(word >> 24);
      p[FI_RGBA_GREEN] = static_cast<BYTE>(word >> 16);
      p[FI_RGBA_BLUE] = static_cast<BYTE>(word >> 8);
      p[FI_RGBA_ALPHA] = static_cast<BYTE>(word);
    }
  }
  return bitmap;
}

inline std::vector<std::uint8_t> Encode(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags = 0) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  std::vector<std::uint8_t> bytes;
  // A failed save leaves the result empty.
  if (FreeImage_SaveToMemory(format, bitmap, memory, flags)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The acquired buffer belongs to the memory stream, so it is copied before the stream closes.
    bytes.assign(data, data + size);
  }
  FreeImage_CloseMemory(memory);
  return bytes;
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines as a count of occurrences of `part` in `text`.
inline std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Continues after each match, so overlapping matches count once: "aa" occurs twice in "aaaa".
  // The part must not be empty.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace testing_support
