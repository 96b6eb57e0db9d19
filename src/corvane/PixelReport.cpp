/*
 * Words the mouse position and colour, and collects the stored samples of one pixel. The sample
 * report goes from the grid through the sampler's region to the pixel, and returns text without
 * positions as soon as a check fails.
 */
#include "corvane/PixelReport.h"

#include <cstdio>

#include "framebuffer/FrameBuffer.h"
#include "platform/Utf.h"

namespace Orvex {

std::wstring PixelPositionText(std::int32_t x, std::int32_t y, std::uint8_t red, std::uint8_t green,
                               std::uint8_t blue) {
  char colour[40];
  // The braces turn the bytes into unsigned values to match %u; the longest result, "255, 255,
  // 255", fits the buffer easily.
  std::snprintf(colour, sizeof colour, "%u, %u, %u", unsigned{red}, unsigned{green}, unsigned{blue});
  return L"Mouse points at " + std::to_wstring(x) + L" , " + std::to_wstring(y) + L".\n" + L"Colour is " +
         platform::Utf8ToWide(colour) + L". ";
}

std::wstring MouseOutOfImageText() { return L"Mouse points out of image.\nNo colour"; }

PixelSamplesReport ReportPixelSamples(const FrameBuffer& frameBuffer, std::int32_t x, std::int32_t y,
                                      std::uint64_t imageWidth, std::uint64_t imageHeight) {
  const Grid<PixelSample>& pixels = frameBuffer.GetPixels();
  if (pixels.GetCellCount() == 0) return {L"FrameBuffer not initialised", std::nullopt};

  const Pixel::Region& region = frameBuffer.GetGuidedSampler().GetRegion();
  const Pixel::Position position{static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)};
  // The order matters: negative coordinates have wrapped to huge unsigned values above, and the
  // region test must pass before the subtractions, which would wrap too. Grid cells count from the
  // region's corner, so with minX 64 image column 70 is cell 6.
  if (x < 0 || y < 0 || !region.Contains(position) ||
      !pixels.Contains(position.x - region.minX, position.y - region.minY))
    return {L"Mouse is outside framebuffer", std::nullopt};

  const PixelSample& pixel = pixels.At(position.x - region.minX, position.y - region.minY);
  // A tracing pass may be adding to the list: the report reads one consistent copy of it.
  const std::vector<StoredSample> samples = pixel.CopySamples();
  SamplePositions positions;
  positions.centre = pixel.centre;
  // One pixel's share of the image in each direction: 1/800 by 1/600 for an 800 x 600 image.
  positions.extent = {1.0f / static_cast<float>(imageWidth), 1.0f / static_cast<float>(imageHeight)};
  positions.points.reserve(samples.size());
  for (const StoredSample& sample : samples) positions.points.push_back(sample.position);
  return {L"PixelSample with " + std::to_wstring(samples.size()) + L" child samples\n", std::move(positions)};
}

}  // namespace Orvex
