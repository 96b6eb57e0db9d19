/*
 * Computes repeatable noise by blending the pulls of random gradients at the corners of a lattice
 * cell. BuildTables shuffles a permutation and draws gradients from one fixed seed. NoiseCell
 * splits a coordinate into table index and fraction, GradientNoise hashes each corner through the
 * permutation and interpolates, and OctaveSum adds copies at rising frequency for the fractal and
 * turbulent variants. The tables are the only shared state and do not change once built.
 */
#include "maps/GradientNoise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Orvex {

namespace {

// A fixed linear congruential sequence of ours, so that the noise pattern is the same on every
// platform: 15-bit draws.
class TableRandom {
public:
    explicit TableRandom(std::uint32_t seed) : state_(seed) {}
    std::int32_t Next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on; a signed state
        // would overflow.
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<std::int32_t>((state_ >> 16) & 0x7FFFu);
    }
    // The remainder 0 .. 1023 becomes -1 up to just below 1: 0 gives -1, 512 gives 0 and 1023
    // gives about 0.998.
    float Component() { return static_cast<float>(Next() % 1024 - 512) / 512.0f; }

private:
    std::uint32_t state_;
};

constexpr std::uint32_t kTableSeed = 548485;

std::int32_t ShuffleHash(std::int32_t i)
{
    const std::uint32_t u = static_cast<std::uint32_t>(i);
    const std::uint32_t a = u ^ (u << 13);
    const std::uint32_t b = a * (a * a * 15731u + 789221u) + 1376312589u;
    // The mask keeps the result in 0 .. 511 even when the signed half is negative, so it can index
    // the unduplicated part of p.
    return (static_cast<std::int32_t>(b) / 2) & 511;
}

// Components drawn one by one, all again when the point falls outside the unit ball.
template <std::size_t N>
std::array<float, N> DrawInsideBall(TableRandom& random)
{
    // The number of draws varies with the rejections, so a change to the test or to Component
    // shifts all the gradients that follow.
    for (;;) {
        std::array<float, N> g{};
        float lengthSquared = 0.0f;
        for (float& c : g) {
            c = random.Component();
            lengthSquared += c * c;
        }
        if (lengthSquared <= 1.0f)
            return g;
    }
}

NoiseTables BuildTables()
{
    NoiseTables t;
    for (std::int32_t i = 0; i < 512; ++i)
        t.p[i] = i;
    // Swapping only reorders the entries, so p remains a permutation of 0 .. 511.
    for (std::int32_t i = 0; i < 512; ++i)
        std::swap(t.p[i], t.p[ShuffleHash(i)]);
    // One generator feeds the four gradient tables in turn; filling them in another order would
    // change the pattern.
    TableRandom random(kTableSeed);
    for (std::size_t i = 0; i < 512; ++i)
        t.g1[i] = DrawInsideBall<1>(random)[0];
    for (std::size_t i = 0; i < 512; ++i)
        t.g2[i] = DrawInsideBall<2>(random);
    for (std::size_t i = 0; i < 512; ++i)
        t.g3[i] = DrawInsideBall<3>(random);
    for (std::size_t i = 0; i < 512; ++i)
        t.g4[i] = DrawInsideBall<4>(random);
    // The repeated half saves a wrap on lookup: a hash of 511 plus an index of 511 plus a corner
    // offset of 1 reaches 1023, the last entry.
    for (std::size_t i = 0; i < 512; ++i) {
        t.p[i + 512] = t.p[i];
        t.g1[i + 512] = t.g1[i];
        t.g2[i + 512] = t.g2[i];
        t.g3[i + 512] = t.g3[i];
        t.g4[i + 512] = t.g4[i];
    }
    return t;
}

// Forces the build during static initialisation; a caller that runs even earlier still gets
// finished tables, because GetNoiseTables builds them on first use.
[[maybe_unused]] const bool tablesBuiltAtStart = InitNoiseTables();

// Runs from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join without
// a visible crease; 0.5 gives 0.5.
float Fade(float f) { return f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f); }

float Gradient(const NoiseTables& t, std::int32_t a, const float* d, std::size_t n)
{
    switch (n) {
    case 1:
        return t.g1[a] * d[0];
    case 2:
        return t.g2[a][0] * d[0] + t.g2[a][1] * d[1];
    case 3:
        return t.g3[a][0] * d[0] + t.g3[a][1] * d[1] + t.g3[a][2] * d[2];
    default:
        return t.g4[a][0] * d[0] + t.g4[a][1] * d[1] + t.g4[a][2] * d[2] + t.g4[a][3] * d[3];
    }
}

template <std::size_t N>
float GradientNoise(const std::array<float, N>& x)
{
    for (const float c : x)
        if (!std::isfinite(c))
            return 0.0f;
    const NoiseTables& t = GetNoiseTables();
    std::array<NoiseCellSplit, N> cell;
    for (std::size_t k = 0; k < N; ++k)
        cell[k] = NoiseCell(x[k]);

    constexpr std::size_t corners = std::size_t{1} << N;
    std::array<float, corners> value{};
    // Bit k of the corner number is the offset along axis k: in three dimensions corner 5 is (1,
    // 0, 1). Each axis folds its index into the hash, and d is the vector from the corner to the
    // point.
    for (std::size_t corner = 0; corner < corners; ++corner) {
        std::array<float, N> d;
        std::int32_t a = 0;
        for (std::size_t k = 0; k < N; ++k) {
            const std::int32_t c = static_cast<std::int32_t>((corner >> k) & 1u);
            a = k == 0 ? t.p[cell[0].index + c] : t.p[a + cell[k].index + c];
            d[k] = cell[k].fraction - static_cast<float>(c);
        }
        value[corner] = Gradient(t, a, d.data(), N);
    }
    // Along the first axis first: corner bit k is the offset along axis k.
    std::size_t count = corners;
    // Each pass halves the values, 4 to 2 to 1 in two dimensions. Writing in place works because
    // entry j is written only after the pairs up to 2j have been read.
    for (std::size_t k = 0; k < N; ++k) {
        const float w = Fade(cell[k].fraction);
        count /= 2;
        for (std::size_t j = 0; j < count; ++j)
            value[j] = value[2 * j] + w * (value[2 * j + 1] - value[2 * j]);
    }
    return value[0];
}

float OctaveFade(float r)
{
    // A remainder up to 0.3 counts as nothing and one from about 0.7 as a whole octave; 0.5 gives
    // about 0.5.
    const float s = std::clamp((r - 0.3f) * 2.5000002f, 0.0f, 1.0f);
    return Fade(s);
}

// noise(F) answers the octave at frequency F.
template <class Octave>
float OctaveSum(float octaves, float gain, bool absolute, Octave noise)
{
    float frequency = 1.0f;
    float amplitude = 1.0f;
    float sum = 0.0f;
    // Octaves past the largest frequency add nothing, and a count beyond 2^24 would never end.
    for (float o = 0.0f; o < octaves && std::isfinite(frequency); o += 1.0f) {
        float n = noise(frequency);
        if (absolute)
            n = std::fabs(n);
        float term = n * amplitude;
        // The last, partial octave is faded in, so the sum does not jump as the count grows: 2.5
        // octaves add two whole ones and a third at about half weight.
        if (octaves - o < 1.0f)
            term *= OctaveFade(octaves - o);
        sum += term;
        // With a factor of 2, each lattice point of one octave, where the noise is 0, would be a
        // lattice point of the next as well.
        frequency *= 1.99f;
        amplitude *= gain;
    }
    return sum;
}

} // namespace

bool InitNoiseTables()
{
    GetNoiseTables();
    return true;
}

const NoiseTables& GetNoiseTables()
{
    static const NoiseTables tables = BuildTables();
    return tables;
}

NoiseCellSplit NoiseCell(float x)
{
    const float whole = std::trunc(x);
    float f = x - whole;
    if (f < 0.0f)
        f += 1.0f;
    // Reducing before the conversion keeps a huge coordinate within the integer's range. The
    // remainder is -510 .. 510, and adding 512 to a negative one gives 2 .. 511: -1.25 becomes
    // index 511 with fraction 0.75.
    const float r = std::fmod(whole, 511.0f);
    std::int32_t i = static_cast<std::int32_t>(r);
    if (i < 0)
        i += 512;
    return {i, f};
}

float Noise1(float x) { return GradientNoise<1>({x}); }
float Noise2(float x, float y) { return GradientNoise<2>({x, y}); }
float Noise3(float x, float y, float z) { return GradientNoise<3>({x, y, z}); }
float Noise4(float x, float y, float z, float w)
{
    if (w < 0.0f)
        w += 1000.0f;
    return GradientNoise<4>({x, y, z, w});
}

float FractalNoise1(float x, float gain, float octaves, bool absolute)
{
    return OctaveSum(octaves, gain, absolute, [&](float f) { return Noise1(f * x); });
}

float FractalNoise3(float x, float y, float z, float gain, float octaves, bool absolute)
{
    return OctaveSum(octaves, gain, absolute, [&](float f) { return Noise3(f * x, f * y, f * z); });
}

float FractalNoise4(float x, float y, float phase, float octaves, bool absolute)
{
    // The phase is not scaled by the frequency, so a change of phase moves all octaves through the
    // fourth dimension at the same rate.
    return OctaveSum(octaves, 0.5f, absolute, [&](float f) { return Noise4(f * x, f * y, 0.0f, phase); });
}

float TurbulenceNoise2(float x, float y, float octaves)
{
    return OctaveSum(octaves, 0.5f, true, [&](float f) { return Noise2(f * x, f * y); });
}

} // namespace Orvex
