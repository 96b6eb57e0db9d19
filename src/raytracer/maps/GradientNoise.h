#pragma once
// Lattice gradient noise in one to four dimensions over fixed random tables, with fractal and
// turbulent octave sums. The tables are built once before any map is evaluated and are only
// read afterwards, from any thread.
#include <array>
#include <cstdint>

namespace Orvex {

struct NoiseCellSplit {
    std::int32_t index = 0; // 0 .. 511
    float fraction = 0.0f;  // 0 .. 1
};

struct NoiseTables {
    std::array<std::int32_t, 1024> p{};
    std::array<float, 1024> g1{};
    std::array<std::array<float, 2>, 1024> g2{};
    std::array<std::array<float, 3>, 1024> g3{};
    std::array<std::array<float, 4>, 1024> g4{};
};

// Builds the tables (idempotent); true.
bool InitNoiseTables();
const NoiseTables& GetNoiseTables();

// The lattice index and fraction of a finite coordinate.
NoiseCellSplit NoiseCell(float x);

// A non-finite coordinate gives 0, so a bad setting darkens a lookup instead of ending the render.
float Noise1(float x);
float Noise2(float x, float y);
float Noise3(float x, float y, float z);
float Noise4(float x, float y, float z, float w);

float FractalNoise1(float x, float gain, float octaves, bool absolute);
float FractalNoise3(float x, float y, float z, float gain, float octaves, bool absolute);
float FractalNoise4(float x, float y, float phase, float octaves, bool absolute);
float TurbulenceNoise2(float x, float y, float octaves);

} // namespace Orvex
