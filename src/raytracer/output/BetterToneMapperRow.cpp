// The better mapper over rows: the same float operations as Map, four colours per vector and
// every branch taken as a lane select, so each result is bit for bit Map's.
#include "output/ToneMapper.h"

#include "output/ColourLanes.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

namespace {

using namespace lanes;

// Keeps x where the mask is clear and gives +0 where it is set.
F4 ZeroWhere(I4 mask, F4 x)
{
    return reinterpret_cast<F4>(~mask & reinterpret_cast<I4>(x));
}

Lanes MapLanes(const Lanes& c, float scale)
{
    // std::max and std::min over {r, g, b}: the first extreme wins, NaN compares false.
    F4 max = c.r;
    max = max < c.g ? c.g : max;
    max = max < c.b ? c.b : max;
    F4 min = c.r;
    min = c.g < min ? c.g : min;
    min = c.b < min ? c.b : min;
    const F4 d = max - min;

    // The hue in sixths is base - q or base + q with q = (max - channel) / d.
    const I4 rMax = c.r == max;
    const I4 gMax = ~rMax & (c.g == max);
    const I4 bMax = ~rMax & ~gMax;
    const I4 rFall = rMax & (c.g != min);
    const I4 rRise = rMax & ~rFall;
    const I4 gFall = gMax & (c.b != min);
    const I4 gRise = gMax & ~gFall;
    const I4 bFall = bMax & (c.r != min);
    const I4 bRise = bMax & ~bFall;
    const F4 channel = (rFall | bRise) ? c.g : (rRise | gFall) ? c.b : c.r;
    const F4 base = (rFall | gRise) ? Splat(1.0f) : (gFall | bRise) ? Splat(3.0f) : Splat(5.0f);
    const F4 quotient = (max - channel) / d;
    // Negation flips the sign bit alone.
    const I4 negate = (rFall | gFall | bFall) & INT32_MIN;
    const F4 sixths = base + reinterpret_cast<F4>(reinterpret_cast<I4>(quotient) ^ negate);

    const I4 grey = max == min;
    const F4 h = ZeroWhere(grey, sixths * 0.16666667f);
    const F4 s = ZeroWhere(grey, d / max);
    const F4 v = max / (max + scale);

    // The hue lies in [0, 1] or is NaN (0 <= max - channel <= d), where the conversion's
    // integer part is std::trunc's (NaN stays NaN either way).
    const F4 f = (h - __builtin_convertvector(__builtin_convertvector(h, I4), F4)) * 6.0f;
    // An infinite or undefined channel leaves no hue: such a lane takes sector 0, as Map does.
    const I4 finite = (f > -INFINITY) & (f < INFINITY);
    const I4 sector = finite ? __builtin_convertvector(f, I4) : I4{};
    const F4 t = f - __builtin_convertvector(sector, F4);
    const F4 p = (1.0f - s) * v;
    const F4 q = (1.0f - t * s) * v;
    const F4 u = (1.0f - (1.0f - t) * s) * v;
    const I4 s0 = sector == 0;
    const I4 s1 = sector == 1;
    const I4 s2 = sector == 2;
    const I4 s3 = sector == 3;
    const I4 s4 = sector == 4;
    Lanes out{s1 ? q : (s2 | s3) ? p : s4 ? u : v, s0 ? u : (s1 | s2) ? v : s3 ? q : p,
              (s0 | s1) ? p : s2 ? u : (s3 | s4) ? v : q, c.a};

    // A NaN channel counts as 0.
    const auto zero = [](F4 x) { return ~((x < 0.0f) | (x > 0.0f)); };
    const I4 black = zero(c.r) & zero(c.g) & zero(c.b);
    out.r = ZeroWhere(black, out.r);
    out.g = ZeroWhere(black, out.g);
    out.b = ZeroWhere(black, out.b);
    return out;
}

} // namespace

void BetterToneMapper::MapRow(std::span<const Colour> in, Colour* out) const
{
    std::size_t i = 0;
    for (; i + 4 <= in.size(); i += 4)
        Store(MapLanes(Load(in.data() + i), scale_), out + i);
    if (i == in.size())
        return;
    Colour tail[4];
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(i), in.end(), tail);
    Colour mapped[4];
    Store(MapLanes(Load(tail), scale_), mapped);
    std::copy(mapped, mapped + (in.size() - i), out + i);
}

} // namespace Orvex
