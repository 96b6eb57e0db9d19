/*
 * Integrates Planck's law against the Judd-Vos colour matching table to get X, Y, Z, then scales
 * the result and converts it to linear sRGB.
 */
#include "foundation/Blackbody.h"

#include "foundation/FastMath.h"
#include "foundation/JuddVosColourMatching.h"

#include <cmath>

namespace Orvex {

float PlanckRadiance(float wavelengthNm, float kelvin)
{
    // Nanometres to metres: 500 becomes 5e-7, and at 5000 K the product metres * kelvin is 0.0025.
    const float metres = wavelengthNm * 1e-9f;
    return 3.7469532e-16f / Pow5(metres) / (std::exp(0.014397589f / (metres * kelvin)) - 1.0f);
}

Colour BlackbodyColour(float kelvin, float brightness, Vector3* xyz)
{
    // Written so that NaN is raised as well.
    const float t = kelvin >= 1000.0f ? kelvin : 1000.0f;

    Vector3 sum;
    for (std::size_t i = 0; i < kJuddVosColourMatching.size(); ++i) {
        const float wavelength = kJuddVosFirstWavelengthNm + kJuddVosStepNm * static_cast<float>(i);
        sum += PlanckRadiance(wavelength, t) * kJuddVosColourMatching[i];
    }
    // Dividing by the summed Y makes the new Y equal brightness. It also cancels any constant
    // factor in the radiance, so the sum needs no multiplication by the wavelength step.
    const Vector3 scaled = sum * (brightness / sum.y);
    if (xyz)
        *xyz = scaled;

    const float x = scaled.x, y = scaled.y, z = scaled.z;
    // Nothing is clamped: a colour outside the sRGB gamut keeps its negative channels.
    return {3.2404542f * x - 1.5371385f * y - 0.4985314f * z,
            -0.969266f * x + 1.8760108f * y + 0.041556f * z,
            0.0556434f * x - 0.2040259f * y + 1.0572252f * z,
            1.0f};
}

} // namespace Orvex
