#pragma once
// A sampler that draws a cell of its grid and then a direction inside it answers the density
// of that cell. Looked up again from the direction, a draw on the edge between two cells may
// round into the neighbouring one, so a check of the density also accepts the cells a hair
// away.
#include "foundation/Vector.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace test {

// d itself first, then d moved a hair along two directions across it and along both at once.
inline std::array<Orvex::Vector3, 9> DirectionsAround(const Orvex::Vector3& d, float hair = 1e-4f)
{
    const Orvex::Vector3 n = Normalise(d);
    const Orvex::Vector3 axis = std::fabs(n.x) < 0.5f ? Orvex::Vector3{1, 0, 0} : Orvex::Vector3{0, 1, 0};
    const Orvex::Vector3 u = Normalise(Cross(n, axis));
    const Orvex::Vector3 v = Cross(n, u);
    std::array<Orvex::Vector3, 9> around{};
    std::size_t k = 0;
    for (const float a : {0.0f, -hair, hair})
        for (const float b : {0.0f, -hair, hair})
            around[k++] = Normalise(n + a * u + b * v);
    return around;
}

} // namespace test
