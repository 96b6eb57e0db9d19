#pragma once
// Canvas pixels are 0xAARRGGBB words, blue in the low byte.
#include "foundation/Colour.h"

#include <cstdint>

namespace Orvex::Canvas {

// Each channel x 256, truncated and clamped to 0..255.
inline std::uint32_t PackColour(const Colour& colour)
{
    return colour.ToARGB();
}

// Each byte / 255.
constexpr Colour UnpackColour(std::uint32_t word)
{
    return ColourFromARGB(word);
}

} // namespace Orvex::Canvas
