#pragma once

#include "foundation/Colour.h"

#include <cfloat>
#include <cmath>

namespace Orvex {

// r, g and b into 0 .. FLT_MAX, alpha into 0 .. 1 (a NaN channel becomes 0).
constexpr Colour ClampColourToValidRange(const Colour& c)
{
    return ClampColour(c, {0.0f, 0.0f, 0.0f, 0.0f}, {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f});
}

// Clamped, then r, g and b raised to the power p; alpha is not raised.
inline Colour ColourPowClamped(const Colour& c, float p)
{
    const Colour v = ClampColourToValidRange(c);
    return {std::pow(v.r, p), std::pow(v.g, p), std::pow(v.b, p), v.a};
}

constexpr bool ColourEquals(const Colour& a, const Colour& b)
{
    return a == b;
}

} // namespace Orvex
