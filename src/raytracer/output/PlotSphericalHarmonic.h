#pragma once
// A diagnostic picture of one spherical-harmonic basis function over (theta, phi): green
// where it is positive, red where negative, blue where 0.
#include <string>

namespace Orvex {

// columns x rows pixels; pixel (j, i) at theta = i pi / rows, phi = 2 pi j / columns. Saved
// by the file name's extension without alpha or correction; false when the save fails.
bool PlotSphericalHarmonic(int l, int m, const std::string& file, int columns, int rows, int flags);

} // namespace Orvex
