#pragma once
// Unit directions in 32 bits for the sky and portal containers: x and y in 15 bits each,
// bit 31 for the sign of z, which is recovered from the unit length.
#include "foundation/Vector.h"

#include <cmath>
#include <cstdint>

namespace Orvex {

inline std::uint32_t PackDirection(Vector3 d)
{
    d = Normalise(d);
    if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z))
        d = {0.0f, 0.0f, 1.0f};
    const auto quantise = [](float c) { return static_cast<std::uint32_t>((c + 1.0f) * 0.5f * 32767.0f) & 0x7fffu; };
    return quantise(d.x) | (quantise(d.y) << 15) | (d.z > 0.0f ? 0x80000000u : 0u);
}

inline Vector3 UnpackDirection(std::uint32_t packed)
{
    const float x = static_cast<float>(packed & 0x7fffu) * 3.0518509e-05f * 2.0f - 1.0f;
    const float y = static_cast<float>((packed >> 15) & 0x7fffu) * 3.0518509e-05f * 2.0f - 1.0f;
    const float z = std::sqrt(std::fabs(1.0f - x * x - y * y));
    return {x, y, (packed & 0x80000000u) != 0 ? z : -z};
}

}  // namespace Orvex
