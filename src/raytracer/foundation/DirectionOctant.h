#pragma once
// The octant of a direction, by which shadow and primary rays are grouped into packets whose
// rays share their signs.
#include "foundation/Vector.h"

#include <cmath>

namespace Orvex {

// 4 sx + 2 sy + sz, s being 1 for a negative component, negative zero included (signbit tells
// -0 from +0 as 1/d < 0 would, and is false for +NaN alike).
inline int DirectionOctant(const Vector3& direction)
{
    return 4 * (std::signbit(direction.x) ? 1 : 0) + 2 * (std::signbit(direction.y) ? 1 : 0) +
           (std::signbit(direction.z) ? 1 : 0);
}

} // namespace Orvex
