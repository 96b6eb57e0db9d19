#pragma once
// The fixed zoom percentages of the canvas; the zoom factor is always one of them x 0.01.
#include <array>
#include <cstdint>

namespace Orvex::Canvas {

inline constexpr std::array<std::uint32_t, 64> ZoomSteps = {
    1,   2,   4,   6,   9,   12,  15,  20,                                                 // 0 to 7
    25,  30,  35,  40,  45,  50,  55,  60,  65,  70,  75,  80,  85,  90,  95,  100, 105, // 8 to 24
    110, 115, 120, 125, 130, 135, 140, 145, 150, 155, 160, 165, 170, 175, 180, 185, 190, // 25 to 41
    200, 225, 250, 275, 300, 325, 350, 375, 400, 450, 500, 550, 600, 650, 700, 750, 800, // 42 to 58
    1200, 1600, 2400, 3200, 6400};                                                       // 59 to 63

inline constexpr std::uint64_t kActualSizeZoomIndex = 23;
inline constexpr std::uint64_t kLastZoomIndex = ZoomSteps.size() - 1;
static_assert(ZoomSteps[kActualSizeZoomIndex] == 100 && ZoomSteps[kLastZoomIndex] == 6400);

inline constexpr float ZoomFactor(std::uint64_t index)
{
    return static_cast<float>(ZoomSteps[index]) * 0.01f;
}

} // namespace Orvex::Canvas
