#pragma once
// The texts of the pixel info window: where the mouse points with the screen colour there,
// and what the framebuffer holds for that pixel.
#include <cstdint>
#include <optional>
#include <string>

#include "corvane/SamplePositions.h"

namespace Orvex {

class FrameBuffer;

// "Mouse points at x , y.\nColour is r, g, b. "
std::wstring PixelPositionText(std::int32_t x, std::int32_t y, std::uint8_t red, std::uint8_t green,
                               std::uint8_t blue);
// "Mouse points out of image.\nNo colour"
std::wstring MouseOutOfImageText();

struct PixelSamplesReport {
  std::wstring text;
  std::optional<SamplePositions> positions;  // only for a pixel inside the framebuffer
};

// The report of image pixel (x, y) for an image of imageWidth x imageHeight pixels. The
// framebuffer's grid covers its guided sampler's region; the caller keeps the grid from being
// replaced or cleared meanwhile, while a tracing pass may go on adding samples.
PixelSamplesReport ReportPixelSamples(const FrameBuffer& frameBuffer, std::int32_t x, std::int32_t y,
                                      std::uint64_t imageWidth, std::uint64_t imageHeight);

}  // namespace Orvex
