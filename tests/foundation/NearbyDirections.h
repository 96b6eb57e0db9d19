#pragma once
// A sampler that draws a cell of its grid and then a direction inside it answers the density
// of that cell. Looked up again from the direction, a draw on the edge between two cells may
// round into the neighbouring one, so a check of the density also accepts the cells a hair
// away.
#include "foundation/Vector.h"

#include <cmath>

namespace test {

// Whether holds(d) is true for d itself or for d moved a hair along two directions across it,
// or along both at once.
template <class Holds>
bool HoldsAround(const Orvex::Vector3& d, const Holds& holds, float hair = 1e-4f)
{
    const Orvex::Vector3 n = Orvex::Normalise(d);
    const Orvex::Vector3 axis = std::fabs(n.x) < 0.5f ? Orvex::Vector3{1, 0, 0} : Orvex::Vector3{0, 1, 0};
    const Orvex::Vector3 u = Orvex::Normalise(Orvex::Cross(n, axis));
    const Orvex::Vector3 v = Orvex::Cross(n, u);
    for (const float a : {0.0f, -hair, hair})
        for (const float b : {0.0f, -hair, hair})
            if (holds(Orvex::Normalise(n + a * u + b * v)))
                return true;
    return false;
}

} // namespace test
