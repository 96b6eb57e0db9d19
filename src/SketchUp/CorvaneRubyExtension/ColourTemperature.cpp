/*
 * Estimates the colour temperature of a linear RGB colour. The channels become XYZ and then CIE
 * 1960 u, v; the table's lines are walked from blue to red until the point changes side, and the
 * result is interpolated between the two lines around it. The walk relies on the table being
 * sorted by rising mired. The public function clamps whatever the search returns.
 */
#include "CorvaneRubyExtension/ColourTemperature.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace CorvaneRubyExtension {
namespace {

struct IsotemperatureLine {
  float mired;  // reciprocal temperature, 10^-6 / K
  float u, v;
  float slope;
};

// Robertson (1968), with the 325 mired line's u as the black-body locus gives it.
constexpr std::array<IsotemperatureLine, 31> kLines{{
    {0, 0.18006f, 0.26352f, -0.24341f},   {10, 0.18066f, 0.26589f, -0.25479f},
    {20, 0.18133f, 0.26846f, -0.26876f},  {30, 0.18208f, 0.27119f, -0.28539f},
    {40, 0.18293f, 0.27407f, -0.30470f},  {50, 0.18388f, 0.27709f, -0.32675f},
    {60, 0.18494f, 0.28021f, -0.35156f},  {70, 0.18611f, 0.28342f, -0.37915f},
    {80, 0.18740f, 0.28668f, -0.40955f},  {90, 0.18880f, 0.28997f, -0.44278f},
    {100, 0.19032f, 0.29326f, -0.47888f}, {125, 0.19462f, 0.30141f, -0.58204f},
    {150, 0.19962f, 0.30921f, -0.70471f}, {175, 0.20525f, 0.31647f, -0.84901f},
    {200, 0.21142f, 0.32312f, -1.0182f},  {225, 0.21807f, 0.32909f, -1.2168f},
    {250, 0.22511f, 0.33439f, -1.4512f},  {275, 0.23247f, 0.33904f, -1.7298f},
    {300, 0.24010f, 0.34308f, -2.0637f},  {325, 0.24792f, 0.34655f, -2.4681f},
    {350, 0.25591f, 0.34951f, -2.9641f},  {375, 0.26400f, 0.35200f, -3.5814f},
    {400, 0.27218f, 0.35407f, -4.3633f},  {425, 0.28039f, 0.35577f, -5.3762f},
    {450, 0.28863f, 0.35714f, -6.7262f},  {475, 0.29685f, 0.35823f, -8.5955f},
    {500, 0.30505f, 0.35907f, -11.324f},  {525, 0.31320f, 0.35968f, -15.628f},
    {550, 0.32129f, 0.36011f, -23.325f},  {575, 0.32931f, 0.36038f, -40.770f},
    {600, 0.33724f, 0.36051f, -116.45f},
}};

// The table ends at 600 mired, about 1667 K, so interpolation never gets down to this floor: it is
// the answer for black and for points past the last line.
constexpr float kLowest = 1000.0f;
constexpr float kHighest = 13986.0f;

float RobertsonTemperature(float x, float y, float z) {
  // Black has no chromaticity, and the divisions below would be 0 / 0.
  if (x < 1e-20f && y < 1e-20f && z < 1e-20f) return kLowest;
  const float denominator = x + 15.0f * y + 3.0f * z;
  const float u = 4.0f * x / denominator;
  const float v = 6.0f * y / denominator;
  float previous = 0.0f;
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    const IsotemperatureLine& line = kLines[i];
    const float d = (v - line.v) - line.slope * (u - line.u);
    if (i == 0) {
      // Bluer than an infinite temperature.
      if (d < 0.0f) return kHighest;
    } else if ((d >= 0.0f) != (previous >= 0.0f)) {
      const IsotemperatureLine& before = kLines[i - 1];
      // Dividing by the length of (1, slope) turns d into a distance from the line. Here a is at
      // least 0 and b is below 0, so a - b cannot be zero. White (1, 1, 1) has d of about 0.0018
      // at 150 mired and -0.0105 at 175: p is about 0.15, which gives 153.8 mired, or roughly 6500
      // K.
      const float a = previous / std::sqrt(1.0f + before.slope * before.slope);
      const float b = d / std::sqrt(1.0f + line.slope * line.slope);
      const float p = a / (a - b);
      const float r0 = before.mired * 1e-6f;
      const float r1 = line.mired * 1e-6f;
      return 1.0f / (r0 + p * (r1 - r0));
    }
    previous = d;
  }
  return kLowest;
}

}  // namespace

float CorrelatedColourTemperature(const Orvex::Colour& linear) {
  const float r = linear.r, g = linear.g, b = linear.b;
  const float x = 0.4124564f * r + 0.3575761f * g + 0.1804375f * b;
  const float y = 0.2126729f * r + 0.7151522f * g + 0.072175f * b;
  const float z = 0.0193339f * r + 0.119192f * g + 0.9503041f * b;
  const float t = RobertsonTemperature(x, y, z);
  if (t <= kLowest) return kLowest;
  // A point exactly on the first line can arrive here as infinity, from 1 / 0.
  if (t >= kHighest) return kHighest;
  return t;
}

}  // namespace CorvaneRubyExtension
