/*
 * Evaluates lobe energy, transmission, Fresnel and masking curves in plain float arithmetic.
 * Constructing a SurfaceEnergy fixes the terms of one argument, so that EvaluateCurve and Falloff
 * need only the other. The static functions take everything at once and answer early for tiny
 * weights, because the exponents are divided by the weight.
 */
#include "foundation/MaterialCurves.h"

#include "foundation/FastMath.h"

#include <cmath>

namespace Orvex {

namespace {

constexpr float kMinimumWeight = 1e-5f;

float LobeExponent(float p, float q, float c, float d, float w)
{
    return FastSqrt(p * p * c * c + q * q * d * d) / w;
}

// 1 - (1 - x)^e
float Rise(float x, float e) { return 1.0f - std::pow(1.0f - x, e); }

// A negative or NaN input becomes 0, which keeps the pow base in Rise from exceeding 1.
float Positive(float x) { return x > 0.0f ? x : 0.0f; }

} // namespace

SurfaceEnergy::SurfaceEnergy(float a, float power, float w)
    : weight(w), exponent(power / w), k1(Rise(Positive(a), exponent)), k2(Rise(Positive(a), 1.6f * exponent))
{
}

// Gives the same curve as EvaluateSingle(x, a, power, w) with the constructor's arguments, but
// without the minimum-weight test.
float SurfaceEnergy::EvaluateCurve(float x) const
{
    return weight * std::pow(Rise(x, 1.6f * exponent) * k2, 0.1f * exponent);
}

float SurfaceEnergy::Falloff(float x) const { return Rise(x, exponent) * weight; }

float SurfaceEnergy::Evaluate(float a, float b, float c, float d, float e, float f, float g, float h, float w)
{
    // The negated comparison makes a NaN weight return 0 as well.
    if (!(w >= kMinimumWeight))
        return 0.0f;
    const float p1 = LobeExponent(e, f, c, d, w);
    const float p2 = LobeExponent(g, h, c, d, w);
    return w * std::pow(Rise(a, 1.6f * p1), 0.1f * p1) * std::pow(Rise(b, 1.6f * p2), 0.1f * p2);
}

float SurfaceEnergy::Transmission(float a, float b, float c, float d, float e, float f, float g, float h, float w)
{
    if (w < kMinimumWeight)
        return 1.0f;
    const float p1 = LobeExponent(e, f, c, d, w);
    const float p2 = LobeExponent(g, h, c, d, w);
    return Rise(a, p1) * Rise(b, p2);
}

float SurfaceEnergy::EvaluateSingle(float a, float b, float c, float d)
{
    if (!(d >= kMinimumWeight))
        return 0.0f;
    const float q = c / d;
    return d * std::pow(Rise(a, 1.6f * q) * Rise(Positive(b), 1.6f * q), 0.1f * q);
}

float SurfaceEnergy::TransmissionSingle(float a, float b, float c, float d)
{
    if (!(d >= kMinimumWeight))
        return 1.0f;
    const float q = c / d;
    return Rise(a, q) * Rise(Positive(b), q);
}

float FresnelDielectric(float cosIncident, float ni, float nt)
{
    if (std::fabs(ni - nt) <= 1.1920929e-7f)
        return 0.0f;
    const float sinT = FastSqrt(1.0f - cosIncident * cosIncident) * ni / nt;
    // Total internal reflection: ni 1.5, nt 1 and cosine 0.6 give 0.8 * 1.5 = 1.2. Returning here
    // keeps the next root's argument from going negative.
    if (sinT > 1.0f)
        return 1.0f;
    const float cosT = FastSqrt(1.0f - sinT * sinT);
    const float rp = (nt * cosIncident - ni * cosT) / (nt * cosIncident + ni * cosT);
    const float rs = (ni * cosIncident - nt * cosT) / (nt * cosT + ni * cosIncident);
    // At normal incidence from index 1 into 1.5, rp is 0.2 and rs is -0.2, giving 0.04.
    return (rp * rp + rs * rs) / 2.0f;
}

float SmithMaskingGGX(const Vector3& v, const Vector3& m, const Vector3& n, float alpha)
{
    const float c = Dot(v, n);
    const float t = std::tan(std::acos(c));
    // Masks v fully when it lies on opposite sides of m and n.
    const float visible = Dot(v, m) / c > 0.0f ? 1.0f : 0.0f;
    return visible * 2.0f / (1.0f + FastSqrt(1.0f + alpha * alpha * t * t));
}

} // namespace Orvex
