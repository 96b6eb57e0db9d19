#pragma once
// Guards of the mesh's triangles and tangents.
#include "foundation/Vector.h"

#include <bit>
#include <cstdint>

namespace Orvex {

// Exponent bits not all ones: neither infinite nor NaN.
inline bool IsFiniteComponent(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7F800000u) != 0x7F800000u; }

template <class V>
bool IsFiniteVector(const V& v)
{
    return IsFiniteComponent(v.x) && IsFiniteComponent(v.y) && IsFiniteComponent(v.z);
}

// True when the three points span no usable triangle: the squared cross product
// of their edges is not above 5e-24 (or NaN).
bool IsNearlyCollinear(const Point& a, const Point& b, const Point& c);

} // namespace Orvex
