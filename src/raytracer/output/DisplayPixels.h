#pragma once
// Linear colours to packed 0xAARRGGBB display pixels through the active colour correction.
#include "foundation/Colour.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Orvex {

using PixelAccessor = std::function<const Colour&(std::uint64_t x, std::uint64_t y)>;

// Appends width x height pixels, row by row from the top, under the framebuffer lock. An
// empty accessor throws std::bad_function_call.
void BuildDisplayPixels(std::vector<std::uint32_t>& out, std::uint64_t width, std::uint64_t height,
                        PixelAccessor accessor);

} // namespace Orvex
