#pragma once
// Window positions in plain ints, as the windowing layer gives them.
#include <cstdint>

namespace Orvex::Canvas {

// Minimum inclusive, maximum exclusive.
struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr bool Contains(std::int64_t x, std::int64_t y) const
    {
        return left <= x && x < right && top <= y && y < bottom;
    }
    constexpr bool operator==(const WindowRect&) const = default;
};

struct WindowPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr bool operator==(const WindowPoint&) const = default;
};

} // namespace Orvex::Canvas
