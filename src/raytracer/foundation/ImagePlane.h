#pragma once

#include "foundation/Pixel.h"
#include "foundation/Vector.h"

#include <cstdint>

namespace Orvex {

// A pixel centre's image-plane coordinate on each axis; v = 1 is the top of the image.
inline float PixelCentreU(std::uint64_t x, std::uint64_t width)
{
    return (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
}
inline float PixelCentreV(std::uint64_t y, std::uint64_t height)
{
    return 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
}

// Pixel centre to image-plane (u, v).
inline Vector2 PixelToImagePlane(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height)
{
    return {PixelCentreU(x, width), PixelCentreV(y, height)};
}

// Image-plane (u, v) to the pixel that holds it.
inline Pixel::Position ImagePlaneToPixel(float u, float v, std::uint64_t width, std::uint64_t height)
{
    // Through int64 so that a position just outside the plane wraps instead of being undefined.
    const auto x = static_cast<std::int64_t>(u * static_cast<float>(width));
    const auto row = static_cast<std::int64_t>(v * static_cast<float>(height));
    return {static_cast<std::uint64_t>(x), height - static_cast<std::uint64_t>(row) - 1};
}

} // namespace Orvex
