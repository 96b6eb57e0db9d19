#include "materials/KivReflectance.h"

#include "foundation/FastMath.h"
#include "foundation/SampleContext.h"
#include "lights/Light.h"

#include <algorithm>
#include <cmath>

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
        t = t / std::sqrt(lengthSquared);
    return t;
}

bool IsZeroVector(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// 1 - (1 - c)^p: the shadowing of one side.
float Shadowing(float c, float p) { return 1.0f - std::pow(1.0f - c, p); }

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
    r.Vt = Tangential(v, n, Dot(v, n));
    r.thetaR = std::acos(cosR);
    const float c = std::max(cosR, 0.0f);
    r.p = r.exponentU / r.m;
    r.Gr = Shadowing(c, r.p);
    r.Gr16 = Shadowing(c, 1.6f * r.p);
    r.sinThetaR = std::sqrt(std::max(0.0f, 1.0f - cosR * cosR));
    r.lacquerLog = {std::log(r.lacquerColour.r), std::log(r.lacquerColour.g), std::log(r.lacquerColour.b)};
    return r;
}

void KivBrdfRecord::AddDiffuse(float x, const Vector3& lt, Colour& out) const
{
    float h = 1.0f;
    float l = 0.0f;
    if (sigma != 0.0f) {
        const float thetaI = std::acos(x);
        const float sinThetaI = std::sqrt(std::max(0.0f, 1.0f - x * x));
        // The sine of the larger angle and the tangent of the smaller from the cosines at hand.
        const bool lightSteeper = thetaI >= thetaR;
        const float alpha = lightSteeper ? thetaI : thetaR;
        const float beta = lightSteeper ? thetaR : thetaI;
        const float sinAlpha = lightSteeper ? sinThetaI : sinThetaR;
        const float tanBeta = lightSteeper ? sinThetaR / cosR : sinThetaI / x;
        const float s2 = sigma * sigma;
        const float A = 1.0f - 0.5f * s2 / (s2 + 0.33f);
        const float J = s2 / (s2 + 0.09f);
        const float B = 0.45f * J;
        const float q = 2.0f * beta * kInversePi;
        const float cphi = Dot(lt, Vt);
        const float M = cphi >= 0.0f ? sinAlpha : sinAlpha - q * q * q;
        const float ab = 4.0f * alpha * beta * kInversePiSquared;
        const float C3 = 0.125f * J * ab * ab;
        h = A + cphi * B * M * tanBeta + (1.0f - std::fabs(cphi)) * C3 * std::tan((alpha + beta) * 0.5f);
        l = 0.17f * s2 / (s2 + 0.13f) * (1.0f - cphi * q * q);
    }
    const auto add = [&](float rho) { return diffuseWeight * (rho * h + rho * rho * l) * kInversePi; };
    out.r += add(diffuseColour.r);
    out.g += add(diffuseColour.g);
    out.b += add(diffuseColour.b);
}

float KivBrdfRecord::IsotropicLobe(float x, float tau) const
{
    if (!(m >= 1e-5f))
        return 0.0f;
    const float l = std::log(1.0f - x);
    const float d = (1.0f - std::exp(p * l)) * Gr;
    const float E0 = m * std::pow((1.0f - std::exp(1.6f * p * l)) * Gr16, 0.1f * p);
    if (E0 == 0.0f)
        return 0.0f;
    const float e = E0 / std::max(exponentU, 1e-4f);
    const float E = e * e;
    const float Q = 16.0f * E * (x + cosR) * (x + cosR);
    return std::exp(-tau * tau / std::max(4.0f * E, 1e-4f)) / std::max(Q, 1e-4f) * d;
}

float KivBrdfRecord::AnisotropicLobe(float x, float tau, const Vector3& l, const Vector3& lt) const
{
    const Vector3 a0{0.09950372f, 0.0f, 0.9950372f};
    const Vector3 t0 = Normalise(a0 - N * Dot(a0, N));
    // t0 turned about N by the rotation.
    const float cr = std::cos(rotation);
    const float sr = std::sin(rotation);
    const Vector3 T = t0 * cr + Cross(N, t0) * sr + N * (Dot(N, t0) * (1.0f - cr));
    const Vector3 Bt = Normalise(Cross(N, T));
    const auto project = [&](const Vector3& w, float& along, float& across) {
        if (Dot(w, w) > 1e-6f) {
            along = Dot(w, Bt);
            across = Dot(w, T);
        } else {
            along = 1.0f;
            across = 0.0f;
        }
    };
    const Vector3 hp = Tangential(l + V, N, Dot(l + V, N));
    float hb, ht, lb, ltt, vb, vt;
    project(hp, hb, ht);
    project(lt, lb, ltt);
    project(Vt, vb, vt);
    float d = 1.0f;
    float E0 = 0.0f;
    if (m >= 1e-5f) {
        const auto exponent = [&](float b, float t) {
            const float bu = b * exponentU;
            const float tv = t * exponentV;
            return FastSqrt(bu * bu + tv * tv) / m;
        };
        const float PL = exponent(lb, ltt);
        const float PV = exponent(vb, vt);
        d = Shadowing(x, PL) * Shadowing(cosR, PV);
        E0 = m * std::pow(Shadowing(x, 1.6f * PL), 0.1f * PL) * std::pow(Shadowing(cosR, 1.6f * PV), 0.1f * PV);
    }
    const float eu = E0 / std::max(exponentU, 1e-4f);
    const float ev = E0 / std::max(exponentV, 1e-4f);
    const float Q = 16.0f * eu * ev * (cosR + x) * (cosR + x);
    const float k = hb * hb / std::max(eu * eu, 1e-4f) + ht * ht / std::max(ev * ev, 1e-4f);
    return std::exp(-tau * tau / 4.0f * k) / std::max(Q, 1e-4f) * d;
}

KivBrdfResult KivBrdfRecord::Evaluate(const Vector3& l, int mask) const
{
    KivBrdfResult result;
    const float ln = Dot(l, N);
    if (IsZeroVector(l) || !(ln > 0.0f))
        return result;
    const float x = std::min(ln, 1.0f);
    result.cosI = x;
    const Vector3 H = Normalise(l + V);
    const float nh = Dot(H, N);
    // tan(acos(h)) without the two calls.
    const float h = std::clamp(nh, -1.0f, 1.0f);
    const float tau = std::sqrt(1.0f - h * h) / h;
    const Vector3 lt = Tangential(l, N, ln);
    Colour& out = result.colour;
    if ((mask & KivDiffuseTerm) != 0)
        AddDiffuse(x, lt, out);
    if ((mask & KivSpecularTerm) != 0) {
        const float lobe = material->Parameters().anisotropic ? AnisotropicLobe(x, tau, l, lt) : IsotropicLobe(x, tau);
        const float e = phongWeight > 0.0f && nh > 0.0f ? std::pow(nh, phongExponent) : 0.0f;
        const float S = (lobe * fresnelWeight / (cosR * kPi) * (1.0f - phongWeight) + phongWeight * e) / x;
        out.r += specularColour.r * S;
        out.g += specularColour.g * S;
        out.b += specularColour.b * S;
    }
    if ((mask & KivLacquerTerm) != 0 && lacquerThickness != 0.0f) {
        const float k = lacquerThickness / std::max(std::fabs(cosR) + x, 1e-6f);
        out.r *= std::exp(k * lacquerLog.x);
        out.g *= std::exp(k * lacquerLog.y);
        out.b *= std::exp(k * lacquerLog.z);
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
