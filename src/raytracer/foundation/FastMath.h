#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace Orvex {

// Reciprocal-square-root estimate with one Newton step; its rounding is part of
// the material curves' results, so callers must not swap in std::sqrt.
inline float FastInverseSqrt(float x)
{
    const std::int32_t i = std::bit_cast<std::int32_t>(x);
    // Unsigned subtraction: the shifted sign bit of a negative input would overflow int32.
    const std::uint32_t bits = 0x5F3759DFu - static_cast<std::uint32_t>(i >> 1);
    float y = std::bit_cast<float>(bits);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

inline float FastSqrt(float x) { return x * FastInverseSqrt(x); }

constexpr float Pow5(float x)
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x4 * x;
}

// Absolute tolerance of one single-precision epsilon.
inline bool NearlyEqual(float a, float b) { return std::fabs(a - b) <= 1.1920929e-7f; }

// Bit i of x goes to bit 2i, bit i of y to bit 2i + 1.
constexpr std::uint32_t MortonInterleave16(std::uint32_t x, std::uint32_t y)
{
    const auto spread = [](std::uint32_t v) {
        v &= 0xFFFFu;
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        v = (v | (v << 1)) & 0x55555555u;
        return v;
    };
    return spread(x) | (spread(y) << 1);
}

} // namespace Orvex
