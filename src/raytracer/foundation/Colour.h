#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orvex {

// Linear, unbounded colour.
struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Colour() = default;
    constexpr explicit Colour(float v) : r(v), g(v), b(v), a(1.0f) {}
    constexpr Colour(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    // Packs as 0xAARRGGBB: each channel times 256, truncated, clamped to 0..255.
    std::uint32_t ToARGB() const;

    constexpr bool operator==(const Colour&) const = default;
};

// Stores a colour that a call returned, half by half as it comes back: GCC assigns one by
// writing the halves aside and reading them back whole, a read that waits for both stores.
inline void StoreReturnedColour(Colour& to, const Colour& value)
{
    const float low[2] = {value.r, value.g}, high[2] = {value.b, value.a};
    __builtin_memcpy(&to.r, low, sizeof low);
    __builtin_memcpy(&to.b, high, sizeof high);
}

// Four bytes in memory order alpha, blue, green, red (0xRRGGBBAA read little-endian).
struct Colour8 {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;

    constexpr bool operator==(const Colour8&) const = default;
};
static_assert(sizeof(Colour8) == 4);

inline constexpr float kByteToUnit = 0.003921569f; // 1 / 255 in single precision

constexpr Colour ColourFromARGB(std::uint32_t word)
{
    return {static_cast<float>((word >> 16) & 0xFFu) * kByteToUnit,
            static_cast<float>((word >> 8) & 0xFFu) * kByteToUnit,
            static_cast<float>(word & 0xFFu) * kByteToUnit,
            static_cast<float>(word >> 24) * kByteToUnit};
}

namespace detail {

// NaN and infinities pack as 0 (the conversion's indefinite value is negative);
// finite values saturate.
inline std::uint32_t ChannelToByte(float c)
{
    if (!std::isfinite(c))
        return 0;
    const float scaled = c * 256.0f;
    if (scaled >= 255.0f)
        return 255;
    if (!(scaled > 0.0f))
        return 0;
    return static_cast<std::uint32_t>(scaled);
}

} // namespace detail

inline std::uint32_t Colour::ToARGB() const
{
    return detail::ChannelToByte(a) << 24 | detail::ChannelToByte(r) << 16 |
           detail::ChannelToByte(g) << 8 | detail::ChannelToByte(b);
}

// Alpha comes from the left operand.
constexpr Colour operator+(const Colour& p, const Colour& q) { return {p.r + q.r, p.g + q.g, p.b + q.b, p.a}; }
constexpr Colour operator*(const Colour& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }
constexpr Colour operator*(float s, const Colour& c) { return c * s; }
constexpr Colour operator-(const Colour& c) { return {-c.r, -c.g, -c.b, c.a}; }

inline Colour Exp(const Colour& c) { return {std::exp(c.r), std::exp(c.g), std::exp(c.b), c.a}; }

inline Colour MaxColour(const Colour& p, const Colour& q)
{
    return {std::max(p.r, q.r), std::max(p.g, q.g), std::max(p.b, q.b), std::max(p.a, q.a)};
}

inline Colour MinColour(const Colour& p, const Colour& q)
{
    return {std::min(p.r, q.r), std::min(p.g, q.g), std::min(p.b, q.b), std::min(p.a, q.a)};
}

// High is applied first, then low, so a NaN channel comes out as low.
constexpr Colour ClampColour(const Colour& c, const Colour& low, const Colour& high)
{
    const auto clamp = [](float v, float lo, float hi) {
        const float capped = v >= hi ? hi : v;
        return capped > lo ? capped : lo;
    };
    return {clamp(c.r, low.r, high.r), clamp(c.g, low.g, high.g), clamp(c.b, low.b, high.b),
            clamp(c.a, low.a, high.a)};
}

constexpr std::uint32_t PackARGBClamped(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return std::min(a, 255u) << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
}

} // namespace Orvex
