#pragma once

#include "foundation/Vector.h"

namespace Orvex {

// Energy curves of the layered shader's lobes. p1 = FastSqrt(e²c² + f²d²) / w and
// p2 = FastSqrt(g²c² + h²d²) / w are the lobes' exponents.
struct SurfaceEnergy {
    float weight = 0.0f;
    float exponent = 0.0f;
    float k1 = 0.0f;
    float k2 = 0.0f;

    SurfaceEnergy(float a, float power, float w);

    float EvaluateCurve(float x) const;
    float Falloff(float x) const;

    static float Evaluate(float a, float b, float c, float d, float e, float f, float g, float h, float w);
    static float Transmission(float a, float b, float c, float d, float e, float f, float g, float h, float w);
    static float EvaluateSingle(float a, float b, float c, float d);
    static float TransmissionSingle(float a, float b, float c, float d);
};

// Unpolarised reflectance seen from the medium of index ni.
float FresnelDielectric(float cosIncident, float ni, float nt);

float SmithMaskingGGX(const Vector3& v, const Vector3& m, const Vector3& n, float alpha);

} // namespace Orvex
