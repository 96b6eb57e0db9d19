#include "materials/KivReflectance.h"

#include "foundation/FastMath.h"
#include "foundation/SampleContext.h"
#include "lights/Light.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orvex {

namespace {

constexpr float kInversePi = 0.31830987f;
constexpr float kInversePiSquared = 0.10132118f;
constexpr float kPi = 3.1415927f;

// v without its part along n, normalised unless it is (nearly) zero.
Vector3 Tangential(const Vector3& v, const Normal& n, float along)
{
    Vector3 t = v - n * along;
    const float lengthSquared = Dot(t, t);
    if (lengthSquared > 1e-6f)
        t = t * (1.0f / std::sqrt(lengthSquared));
    return t;
}

bool IsZeroVector(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }


// acos on [0, 1] within 3e-7: sqrt(1 - x) times a polynomial of degree 7, no library call.
float ArcCosineOfUnit(float x)
{
    const float p = ((((((-0.0012624911f * x + 0.0066700901f) * x - 0.0170881256f) * x + 0.0308918810f) * x -
                        0.0501743046f) * x + 0.0889789874f) * x - 0.2145988016f) * x + 1.5707963050f;
    return std::sqrt(1.0f - x) * p;
}

// Below this, single-precision exp rounds to 0.
constexpr float kExpVanishes = -104.0f;
// A lobe whose widest form's exponent lies below this vanishes; the step past kExpVanishes
// covers the rounding of the reciprocal widths.
constexpr float kLobeVanishes = -105.0f;

// std::exp, without the library's slow road for results that round to 0.
float Exp(float x) { return x < kExpVanishes ? 0.0f : std::exp(x); }

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// 2^n for n in [-126, 127], built in the exponent bits.
Float4 PowerOfTwo(Int4 n)
{
    return reinterpret_cast<Float4>((n + 127) << 23);
}

// exp of four values at once within one unit in the last place: x = n ln 2 + r, with ln 2 in
// two parts so that n ln 2 is exact, e^r from a polynomial and 2^n applied in two halves, so
// that results below the normal range round once. Values above 87 (and NaN) take Exp.
Float4 Exp4(Float4 x)
{
    const Int4 inside = x <= 87.0f;
    if (!(inside[0] & inside[1] & inside[2] & inside[3]))
        return Float4{Exp(x[0]), Exp(x[1]), Exp(x[2]), Exp(x[3])};
    const Int4 vanishes = x < kExpVanishes;
    const Float4 c = vanishes ? Float4{} + kExpVanishes : x;
    const Float4 z = c * 1.44269504f;
    const Int4 n = __builtin_convertvector(z + (z >= 0.0f ? Float4{} + 0.5f : Float4{} - 0.5f), Int4);
    const Float4 fn = __builtin_convertvector(n, Float4);
    Float4 r = c - fn * 0.693359375f;
    r = r - fn * -2.12194440e-4f;
    const Float4 r2 = r * r;
    const Float4 poly =
        ((((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r +
           1.6666665459e-1f) * r + 5.0000001201e-1f) * r2 + r) + 1.0f;
    // n lies in [-150, 126]; each half in [-75, 63].
    const Int4 half = n >> 1;
    const Float4 e = poly * PowerOfTwo(half) * PowerOfTwo(n - half);
    return vanishes ? Float4{} : e;
}

// b^p from log(b), with b^0 = 1 also for b = 0.
float PowFromLog(float logBase, float p) { return p == 0.0f ? 1.0f : Exp(p * logBase); }

struct Shadowings {
    float plain; // 1 - (1 - c)^p
    float wide;  // 1 - (1 - c)^(1.6 p)
};

// The shadowing of one side at both powers, from one logarithm.
Shadowings ShadowingsOf(float c, float p)
{
    const float l = std::log(1.0f - c);
    return {1.0f - PowFromLog(l, p), 1.0f - PowFromLog(l, 1.6f * p)};
}

struct FrameCoordinates {
    float along;
    float across;
};

// A tangential direction's bitangent and tangent coordinates; (1, 0) for a (nearly) zero one.
FrameCoordinates Project(const Vector3& w, const Vector3& bitangent, const Vector3& tangent)
{
    if (!(Dot(w, w) > 1e-6f))
        return {1.0f, 0.0f};
    return {Dot(w, bitangent), Dot(w, tangent)};
}

Colour Grey(float g) { return {g, g, g, 1.0f}; }

} // namespace

float FresnelDielectric(float c, float nFrom, float nTo)
{
    if (!(std::fabs(nFrom - nTo) > 1.1920929e-7f))
        return 0.0f;
    const float s = FastSqrt(1.0f - c * c) * nFrom / nTo;
    if (s > 1.0f)
        return 1.0f;
    const float t = FastSqrt(1.0f - s * s);
    const float rp = (c * nTo - t * nFrom) / (c * nTo + t * nFrom);
    const float rs = (c * nFrom - t * nTo) / (t * nTo + c * nFrom);
    return (rp * rp + rs * rs) * 0.5f;
}

KivBrdfRecord KivBrdfRecord::Build(const Normal& n, const Vector3& v, float cosR, const KIVShaderMaterial& material,
                                   const KivMapTable& table, std::optional<float> grey)
{
    const KivParameters& q = material.Parameters();
    KivBrdfRecord r{};
    r.N = n;
    r.V = v;
    r.cosR = cosR;
    r.material = &material;
    r.diffuseColour = MapTableColour(table, KivSlot::Colour, q.colour);
    r.specularColour = MapTableColour(table, KivSlot::SpecularColour, q.specularColour);
    r.lacquerColour = MapTableColour(table, KivSlot::LacquerColour, q.lacquerColour);
    if (grey) {
        r.diffuseColour = Grey(*grey);
        r.specularColour = Grey(*grey);
        r.lacquerColour = Grey(*grey);
    }
    r.specularIndex = MapTableScalar(table, KivSlot::SpecularIndex, q.specularIndex);
    r.outsideIndex = MapTableScalar(table, KivSlot::OutsideIor, q.outsideIor);
    r.lacquerThickness = MapTableScalar(table, KivSlot::LacquerThickness, q.lacquerThickness);
    r.m = MapTableScalar(table, KivSlot::SpecularRoughness, q.specularRoughness);
    r.exponentU = MapTableScalar(table, KivSlot::SpecularExponentU, q.specularExponentU);
    r.exponentV = MapTableScalar(table, KivSlot::SpecularExponentV, q.specularExponentV);
    r.rotation = MapTableScalar(table, KivSlot::AnisotropyRotation, q.anisotropyRotation);
    r.sigma = MapTableScalar(table, KivSlot::Roughness, q.roughness);
    r.phongWeight = MapTableScalar(table, KivSlot::PhongWeight, q.phongWeight);
    r.phongExponent = MapTableScalar(table, KivSlot::PhongExponent, q.phongExponent);
    r.diffuseWeight = MapTableScalar(table, KivSlot::DiffuseWeight, q.diffuseWeight);
    r.fresnelWeight = std::clamp(FresnelDielectric(cosR, r.outsideIndex, r.specularIndex), 0.0f, 1.0f);
    r.lobeScale = r.fresnelWeight / (cosR * kPi) * (1.0f - r.phongWeight);
    r.Vt = Tangential(v, n, Dot(v, n));
    r.thetaR = std::acos(cosR);
    r.p = r.exponentU / r.m;
    r.inverseExponentU = 1.0f / std::max(r.exponentU, 1e-4f);
    r.inverseExponentV = 1.0f / std::max(r.exponentV, 1e-4f);
    r.sinThetaR = std::sqrt(std::max(0.0f, 1.0f - cosR * cosR));
    r.tanThetaR = r.sinThetaR / cosR;
    const float s2 = r.sigma * r.sigma;
    const float J = s2 / (s2 + 0.09f);
    r.diffuseA = 1.0f - 0.5f * s2 / (s2 + 0.33f);
    r.diffuseB = 0.45f * J;
    r.diffuseC3 = 0.125f * J;
    r.diffuseL = 0.17f * s2 / (s2 + 0.13f);
    r.lacquerLog = {std::log(r.lacquerColour.r), std::log(r.lacquerColour.g), std::log(r.lacquerColour.b)};
    if (q.anisotropic) {
        r.BuildAnisotropicFrame();
    } else {
        const float c = std::max(cosR, 0.0f);
        const Shadowings view = ShadowingsOf(c, r.p);
        r.Gr = view.plain;
        r.Gr16 = view.wide;
        // Positive powers of values in [0, 1] keep E0 at most m.
        if (r.m >= 1e-5f && r.p > 0.0f && std::isfinite(r.p)) {
            const float e = r.m / std::max(r.exponentU, 1e-4f);
            r.lobeInverseWidthU = 1.0f / std::max(4.0f * (e * e), 1e-4f);
            r.lobeBounded = true;
        }
    }
    return r;
}

void KivBrdfRecord::BuildAnisotropicFrame()
{
    const Vector3 a0{0.09950372f, 0.0f, 0.9950372f};
    const Vector3 t0 = Normalise(a0 - N * Dot(a0, N));
    // t0 turned about N by the rotation.
    // An unturned frame, the common case, needs no cosine and sine (they are exactly 1 and 0).
    const float cr = rotation == 0.0f ? 1.0f : std::cos(rotation);
    const float sr = rotation == 0.0f ? 0.0f : std::sin(rotation);
    T = t0 * cr + Cross(N, t0) * sr + N * (Dot(N, t0) * (1.0f - cr));
    Bt = Normalise(Cross(N, T));
    if (m >= 1e-5f) {
        const FrameCoordinates view = Project(Vt, Bt, T);
        PV = DirectionExponent(view.along, view.across);
        const Shadowings shadowing = ShadowingsOf(cosR, PV);
        viewShadowing = shadowing.plain;
        viewWidth = std::pow(shadowing.wide, 0.1f * PV);
        if (std::isfinite(PV) && std::isfinite(exponentU) && std::isfinite(exponentV)) {
            const float eu = m / std::max(exponentU, 1e-4f);
            const float ev = m / std::max(exponentV, 1e-4f);
            lobeInverseWidthU = 1.0f / std::max(eu * eu, 1e-4f);
            lobeInverseWidthV = 1.0f / std::max(ev * ev, 1e-4f);
            lobeBounded = true;
        }
    }
}

float KivBrdfRecord::DirectionExponent(float along, float across) const
{
    const float bu = along * exponentU;
    const float tv = across * exponentV;
    return FastSqrt(bu * bu + tv * tv) / m;
}

void KivBrdfRecord::AddDiffuse(float x, const Vector3& lt, Colour& out) const
{
    float h = 1.0f;
    float l = 0.0f;
    if (sigma != 0.0f) {
        const float thetaI = ArcCosineOfUnit(x);
        const float sinThetaI = std::sqrt(std::max(0.0f, 1.0f - x * x));
        // The sine of the larger angle and the tangent of the smaller from the cosines at hand.
        const bool lightSteeper = thetaI >= thetaR;
        const float alpha = lightSteeper ? thetaI : thetaR;
        const float beta = lightSteeper ? thetaR : thetaI;
        const float sinAlpha = lightSteeper ? sinThetaI : sinThetaR;
        const float tanBeta = lightSteeper ? tanThetaR : sinThetaI / x;
        // tan((alpha + beta) / 2) = (sin alpha + sin beta) / (cos alpha + cos beta).
        const float tanHalfSum = (sinThetaI + sinThetaR) / (x + cosR);
        const float q = 2.0f * beta * kInversePi;
        const float cphi = Dot(lt, Vt);
        const float M = cphi >= 0.0f ? sinAlpha : sinAlpha - q * q * q;
        const float ab = 4.0f * alpha * beta * kInversePiSquared;
        const float C3 = diffuseC3 * ab * ab;
        h = diffuseA + cphi * diffuseB * M * tanBeta + (1.0f - std::fabs(cphi)) * C3 * tanHalfSum;
        l = diffuseL * (1.0f - cphi * q * q);
    }
    const auto add = [&](float rho) { return diffuseWeight * (rho * h + rho * rho * l) * kInversePi; };
    out.r += add(diffuseColour.r);
    out.g += add(diffuseColour.g);
    out.b += add(diffuseColour.b);
}

float KivBrdfRecord::IsotropicLobe(float x, float tauSquared) const
{
    if (!(m >= 1e-5f))
        return 0.0f;
    // Where even the widest lobe's exponential rounds to 0, so does this one.
    if (lobeBounded && -tauSquared * lobeInverseWidthU < kLobeVanishes)
        return 0.0f;
    const float l = std::log(1.0f - x);
    const float d = (1.0f - PowFromLog(l, p)) * Gr;
    const float E0 = m * std::pow((1.0f - PowFromLog(l, 1.6f * p)) * Gr16, 0.1f * p);
    if (E0 == 0.0f)
        return 0.0f;
    const float e = E0 * inverseExponentU;
    const float E = e * e;
    const float Q = 16.0f * E * (x + cosR) * (x + cosR);
    return Exp(-tauSquared / std::max(4.0f * E, 1e-4f)) / std::max(Q, 1e-4f) * d;
}

float KivBrdfRecord::AnisotropicLobe(float x, float tauSquared, const Vector3& hp, const Vector3& lt) const
{
    const FrameCoordinates half = Project(hp, Bt, T);
    const float hb = half.along;
    const float ht = half.across;
    if (lobeBounded && -tauSquared / 4.0f * (hb * hb * lobeInverseWidthU + ht * ht * lobeInverseWidthV) < kLobeVanishes)
        return 0.0f;
    float d = 1.0f;
    float E0 = 0.0f;
    if (m >= 1e-5f) {
        const FrameCoordinates light = Project(lt, Bt, T);
        const float PL = DirectionExponent(light.along, light.across);
        // One logarithm for both powers of 1 - x.
        const float l = std::log(1.0f - x);
        d = (1.0f - PowFromLog(l, PL)) * viewShadowing;
        E0 = m * std::pow(1.0f - PowFromLog(l, 1.6f * PL), 0.1f * PL) * viewWidth;
    }
    const float eu = E0 * inverseExponentU;
    const float ev = E0 * inverseExponentV;
    const float Q = 16.0f * eu * ev * (cosR + x) * (cosR + x);
    const float k = hb * hb / std::max(eu * eu, 1e-4f) + ht * ht / std::max(ev * ev, 1e-4f);
    return Exp(-tauSquared / 4.0f * k) / std::max(Q, 1e-4f) * d;
}

KivBrdfResult KivBrdfRecord::Evaluate(const Vector3& l, int mask) const
{
    KivBrdfResult result;
    const float ln = Dot(l, N);
    if (IsZeroVector(l) || !(ln > 0.0f))
        return result;
    const float x = std::min(ln, 1.0f);
    result.cosI = x;
    // The half-vector's tangent squared, tan(acos(H . N))^2, from the parts of L + V across and
    // along N: no calls, and no cancellation where H nears N.
    const Vector3 sum = l + V;
    const float sumN = Dot(sum, N);
    const Vector3 across = sum - N * sumN;
    const float acrossSquared = Dot(across, across);
    const float tauSquared = acrossSquared / (sumN * sumN);
    const Vector3 lt = Tangential(l, N, ln);
    Colour& out = result.colour;
    if ((mask & KivDiffuseTerm) != 0)
        AddDiffuse(x, lt, out);
    if ((mask & KivSpecularTerm) != 0) {
        float lobe;
        if (material->Parameters().anisotropic) {
            const Vector3 hp = acrossSquared > 1e-6f ? across * (1.0f / std::sqrt(acrossSquared)) : across;
            lobe = AnisotropicLobe(x, tauSquared, hp, lt);
        } else {
            lobe = IsotropicLobe(x, tauSquared);
        }
        float e = 0.0f;
        if (phongWeight > 0.0f) {
            const float nh = sumN / std::sqrt(Dot(sum, sum));
            e = nh > 0.0f ? std::pow(nh, phongExponent) : 0.0f;
        }
        const float S = (lobe * lobeScale + phongWeight * e) / x;
        out.r += specularColour.r * S;
        out.g += specularColour.g * S;
        out.b += specularColour.b * S;
    }
    if ((mask & KivLacquerTerm) != 0 && lacquerThickness != 0.0f) {
        const float k = lacquerThickness / std::max(std::fabs(cosR) + x, 1e-6f);
        const Float4 tint = Exp4(Float4{lacquerLog.x, lacquerLog.y, lacquerLog.z, 0.0f} * k);
        out.r *= tint[0];
        out.g *= tint[1];
        out.b *= tint[2];
    }
    return result;
}

bool AddColourForLightFunctor::operator()(const Light::SampleBase& sample, const SampleContext& context) const
{
    const Vector3 l = sample.GetDirection(context);
    const Colour light = sample.GetColour(context);
    const Light* const owner = sample.GetLight();
    const int flags = owner != nullptr ? (owner->GetFlags() & 3) : 3;
    const KivBrdfResult r = record->Evaluate(l, (flags | KivLacquerTerm) & mask);
    const float k = noCosine ? 1.0f : r.cosI;
    accumulator[0] += light.r * r.colour.r * k;
    accumulator[1] += light.g * r.colour.g * k;
    accumulator[2] += light.b * r.colour.b * k;
    return true;
}

} // namespace Orvex
