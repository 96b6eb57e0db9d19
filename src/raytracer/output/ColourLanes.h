#pragma once
// Four colours as four vectors of their r, g, b and a channels, for the display roads that map
// and pack whole rows; every operation is the scalar one lane by lane.
#include "foundation/Colour.h"

#include <cstdint>
#include <cstring>

namespace Orvex::lanes {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

struct Lanes {
    F4 r, g, b, a;
};

inline F4 Splat(float x)
{
    return F4{x, x, x, x};
}

// Four rows of four floats into four columns, and back again the same way.
inline Lanes Transpose(F4 p0, F4 p1, F4 p2, F4 p3)
{
    const F4 t0 = __builtin_shufflevector(p0, p1, 0, 4, 1, 5);
    const F4 t1 = __builtin_shufflevector(p2, p3, 0, 4, 1, 5);
    const F4 t2 = __builtin_shufflevector(p0, p1, 2, 6, 3, 7);
    const F4 t3 = __builtin_shufflevector(p2, p3, 2, 6, 3, 7);
    return {__builtin_shufflevector(t0, t1, 0, 1, 4, 5), __builtin_shufflevector(t0, t1, 2, 3, 6, 7),
            __builtin_shufflevector(t2, t3, 0, 1, 4, 5), __builtin_shufflevector(t2, t3, 2, 3, 6, 7)};
}

inline Lanes Load(const Colour* c)
{
    static_assert(sizeof(Colour) == sizeof(F4));
    F4 p[4];
    std::memcpy(p, c, sizeof p);
    return Transpose(p[0], p[1], p[2], p[3]);
}

inline void Store(const Lanes& l, Colour* out)
{
    const Lanes p = Transpose(l.r, l.g, l.b, l.a);
    const F4 rows[4] = {p.r, p.g, p.b, p.a};
    std::memcpy(out, rows, sizeof rows);
}

inline U4 Bits(F4 x)
{
    U4 bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace Orvex::lanes
