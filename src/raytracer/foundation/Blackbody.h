#pragma once

#include "foundation/Colour.h"
#include "foundation/Vector.h"

namespace Orvex {

// Spectral radiance of a black body; wavelength in nm, temperature in kelvin.
float PlanckRadiance(float wavelengthNm, float kelvin);

// Linear sRGB colour (alpha 1) of a black body at no less than 1000 K, scaled so that
// its luminance Y equals brightness. The scaled X, Y, Z go to xyz when given.
Colour BlackbodyColour(float kelvin, float brightness, Vector3* xyz = nullptr);

} // namespace Orvex
