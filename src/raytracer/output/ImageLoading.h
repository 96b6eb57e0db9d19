#pragma once
// Reading image files and memory buffers into FreeImage bitmaps (textures, images, movie
// frames). Failures give no bitmap and log one line; nothing is thrown.
#include "platform/FreeImageBitmap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Orvex {

// Sides longer than this are scaled down on decoding.
inline constexpr unsigned kMaxDecodedSide = 16000;
// The largest image file read; its decoded picture may need several times as much memory.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{1} << 30;

// Installs FreeImageMessageHandler as FreeImage's process-wide output-message function.
void InstallFreeImageMessageHandler();
// Logs the format's name and " Format" (unless the format is unknown), then the message.
void FreeImageMessageHandler(FREE_IMAGE_FORMAT format, const char* message);

// A standard bitmap comes back as 32 bits per pixel; 16-bit and float RGB(A) as decoded. The
// codec's messages name the bytes' source as `name`.
platform::BitmapPtr DecodeImageMemory(std::span<const std::uint8_t> bytes, const std::string& name = "memory buffer");
// Retries an empty file at once and an unreadable or undecodable one after 20 ms, 30 attempts
// in all, so a file another process is still writing can be read. A folder, device, FIFO or
// socket, or a file larger than kMaxImageFileBytes, is refused at once.
platform::BitmapPtr LoadImageFromFile(const std::wstring& path);

// The 64 x 64 tile at (x, y) of a 32-bit bitmap as 0xRRGGBBAA words, row by row from the top;
// words outside the bitmap stay 0. `tile` is resized to 4096 words.
bool CopyBitmapTile(FIBITMAP* bitmap, unsigned x, unsigned y, std::vector<std::uint32_t>& tile);

} // namespace Orvex
