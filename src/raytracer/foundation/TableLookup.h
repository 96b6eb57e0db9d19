#pragma once

#include <cstddef>
#include <span>

namespace Orvex {

// Linear interpolation in a table spread evenly over x in [0, 1]; x beyond the ends
// gives the end entries and NaN the first one.
inline float PiecewiseLinearLookup(std::span<const float> table, float x)
{
    const std::size_t n = table.size();
    if (n == 0)
        return 0.0f;
    float s = static_cast<float>(n - 1) * x;
    if (!(s > 0.0f))
        s = 0.0f;
    // Compared as a float first: a huge or infinite s must not reach the integer conversion.
    if (s >= static_cast<float>(n - 1))
        return table[n - 1];
    const std::size_t i = static_cast<std::size_t>(s);
    if (i >= n - 1)
        return table[n - 1];
    return table[i] + (table[i + 1] - table[i]) * (s - static_cast<float>(i));
}

// The entry at or below x in [0, 1]; NaN gives the first entry.
inline float TableNearestBelow(std::span<const float> table, float x)
{
    const std::size_t n = table.size();
    if (n == 0)
        return 0.0f;
    const float clamped = x >= 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f);
    const std::size_t i = static_cast<std::size_t>(static_cast<float>(n - 1) * clamped);
    return table[i < n ? i : n - 1];
}

} // namespace Orvex
