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

// Below this, single-precision exp rounds to 0.
constexpr float kExpVanishes = -104.0f;
// A lobe whose widest form's exponent lies below this vanishes; the step past kExpVanishes
// covers the rounding of the reciprocal widths.
constexpr float kLobeVanishes = -105.0f;

// std::exp, without the library's slow road for results that round to 0.
float Exp(float x) { return x < kExpVanishes ? 0.0f : std::exp(x); }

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

// Four lights side by side, one a lane. Each lane takes the same operations in the same order
// as a single light would, so that a light's result does not depend on its neighbours.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

Float4 Splat(float v) { return Float4{} + v; }
// The sign bits of a mask's lanes, lane i in bit i.
int Bits(Int4 m) { return __builtin_ia32_movmskps(reinterpret_cast<Float4>(m)); }
bool Any(Int4 m) { return Bits(m) != 0; }
bool All(Int4 m) { return Bits(m) == 0xF; }
// std::max and std::min, lane by lane.
Float4 Max4(Float4 a, Float4 b) { return a < b ? b : a; }
Float4 Min4(Float4 a, Float4 b) { return b < a ? b : a; }
Float4 Abs4(Float4 v) { return reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & 0x7FFFFFFF); }
Float4 Sqrt4(Float4 v) { return __builtin_ia32_sqrtps(v); }

// FastSqrt, lane by lane.
Float4 FastSqrt4(Float4 v)
{
    using UInt4 = std::uint32_t __attribute__((vector_size(16)));
    const Int4 i = reinterpret_cast<Int4>(v);
    const UInt4 bits = 0x5F3759DFu - reinterpret_cast<UInt4>(i >> 1);
    Float4 y = reinterpret_cast<Float4>(bits);
    y = y * (1.5f - 0.5f * v * y * y);
    return v * y;
}

// acos on [0, 1] within 3e-7: sqrt(1 - x) times a polynomial of degree 7, no library call.
Float4 ArcCosineOfUnit4(Float4 x)
{
    const Float4 p = ((((((-0.0012624911f * x + 0.0066700901f) * x - 0.0170881256f) * x + 0.0308918810f) * x -
                         0.0501743046f) * x + 0.0889789874f) * x - 0.2145988016f) * x + 1.5707963050f;
    return Sqrt4(1.0f - x) * p;
}

// 2^n for n in [-126, 127], built in the exponent bits.
Float4 PowerOfTwo(Int4 n)
{
    return reinterpret_cast<Float4>((n + 127) << 23);
}

// exp of four values within one unit in the last place: x = n ln 2 + r, with ln 2 in two parts
// so that n ln 2 is exact, e^r from a polynomial and 2^n applied in two halves, so that results
// below the normal range round once. Values above 87 (and NaN) take Exp.
Float4 Exp4(Float4 x)
{
    const Int4 inside = x <= 87.0f;
    const Int4 vanishes = x < kExpVanishes;
    const Float4 c = vanishes ? Splat(kExpVanishes) : inside ? x : Float4{};
    const Float4 z = c * 1.44269504f;
    const Int4 n = __builtin_convertvector(z + (z >= 0.0f ? Splat(0.5f) : Splat(-0.5f)), Int4);
    const Float4 fn = __builtin_convertvector(n, Float4);
    Float4 r = c - fn * 0.693359375f;
    r = r - fn * -2.12194440e-4f;
    // 1 + r + r^2 P(r), P in Estrin's order: its short chains of dependent steps matter more
    // than the count of steps.
    const Float4 r2 = r * r;
    const Float4 r4 = r2 * r2;
    const Float4 P = ((5.0000001201e-1f + 1.6666665459e-1f * r) + r2 * (4.1665795894e-2f + 8.3334519073e-3f * r)) +
                     r4 * (1.3981999507e-3f + 1.9875691500e-4f * r);
    const Float4 poly = (P * r2 + r) + 1.0f;
    // n lies in [-150, 126]; each half in [-75, 63].
    const Int4 half = n >> 1;
    Float4 e = poly * PowerOfTwo(half) * PowerOfTwo(n - half);
    e = vanishes ? Float4{} : e;
    if (!All(inside))
        for (int i = 0; i < 4; ++i)
            if (!inside[i])
                e[i] = Exp(x[i]);
    return e;
}

// log of four values within about one unit in the last place: x = 2^e m with m in
// [sqrt(1/2), sqrt(2)), log m from a polynomial in m - 1 and e ln 2 with ln 2 in two parts.
// Values that are not positive, normal and finite take std::log.
Float4 Log4(Float4 x)
{
    const Int4 normal = (x >= 1.17549435e-38f) & (x <= 3.40282347e38f);
    const Int4 bits = reinterpret_cast<Int4>(normal ? x : Splat(1.0f));
    // m in [0.5, 1) first.
    Int4 e = ((bits >> 23) & 0xFF) - 126;
    Float4 m = reinterpret_cast<Float4>((bits & 0x007FFFFF) | 0x3F000000);
    const Int4 low = m < 0.70710678f;
    e = e + low; // true is -1
    m = low ? m + m : m;
    const Float4 f = m - 1.0f;
    const Float4 z = f * f;
    const Float4 z2 = z * z;
    // The polynomial in Estrin's order, as in Exp4.
    const Float4 P = ((3.3333331174e-1f - 2.4999993993e-1f * f) + z * (2.0000714765e-1f - 1.6668057665e-1f * f)) +
                     z2 * (((1.4249322787e-1f - 1.2420140846e-1f * f) + z * (1.1676998740e-1f - 1.1514610310e-1f * f)) +
                           z2 * 7.0376836292e-2f);
    Float4 y = P * f * z;
    const Float4 fe = __builtin_convertvector(e, Float4);
    y = y + fe * -2.12194440e-4f;
    y = y - 0.5f * z;
    Float4 r = f + y;
    r = r + fe * 0.693359375f;
    if (!All(normal))
        for (int i = 0; i < 4; ++i)
            if (!normal[i])
                r[i] = std::log(x[i]);
    return r;
}

// b^p from log(b), with b^0 = 1 also for b = 0.
Float4 PowFromLog4(Float4 logBase, Float4 p) { return p == 0.0f ? Splat(1.0f) : Exp4(p * logBase); }

// b^p for b in [0, 1] from log(b), 1 at p = 0 or b = 1 as std::pow gives.
Float4 PowOfBase4(Float4 b, Float4 logBase, Float4 p)
{
    return ((b == 1.0f) | (p == 0.0f)) ? Splat(1.0f) : Exp4(p * logBase);
}

struct Directions4 {
    Float4 x;
    Float4 y;
    Float4 z;
};

Float4 Dot4(const Directions4& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float4 Dot4(const Directions4& a, const Directions4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// a - n s.
Directions4 LessAlong(const Directions4& a, const Vector3& n, Float4 s)
{
    return {a.x - n.x * s, a.y - n.y * s, a.z - n.z * s};
}

// v normalised where its squared length is above 1e-6.
Directions4 NormaliseUnlessTiny(const Directions4& v, Float4 lengthSquared)
{
    const Int4 long_ = lengthSquared > 1e-6f;
    const Float4 k = 1.0f / Sqrt4(lengthSquared);
    return {long_ ? v.x * k : v.x, long_ ? v.y * k : v.y, long_ ? v.z * k : v.z};
}

struct FrameCoordinates4 {
    Float4 along;
    Float4 across;
};

FrameCoordinates4 Project4(const Directions4& w, const Vector3& bitangent, const Vector3& tangent)
{
    const Int4 long_ = Dot4(w, w) > 1e-6f;
    return {long_ ? Dot4(w, bitangent) : Splat(1.0f), long_ ? Dot4(w, tangent) : Float4{}};
}

// What the terms need of four lights.
struct LightLanes {
    Int4 live;          // above the surface
    Float4 x;           // the cosine to N, at most 1
    Float4 tauSquared;  // the squared tangent of the half-vector's angle to N
    Float4 sumN;        // (L + V) . N
    Float4 sumSquared;  // |L + V|^2
    Directions4 across; // L + V less its part along N
    Float4 acrossSquared;
    Directions4 lt;     // L less its part along N, normalised unless tiny
};

struct DiffuseShape {
    Float4 h;
    Float4 l;
};

// The rough-diffuse factors h and l of the colour and its square.
DiffuseShape RoughDiffuse(const KivBrdfRecord& r, const LightLanes& lanes)
{
    if (r.sigma == 0.0f)
        return {Splat(1.0f), Float4{}};
    const Float4 x = lanes.x;
    const Float4 thetaI = ArcCosineOfUnit4(x);
    const Float4 sinThetaI = Sqrt4(Max4(Float4{}, 1.0f - x * x));
    // The sine of the larger angle and the tangent of the smaller from the cosines at hand.
    const Int4 lightSteeper = thetaI >= r.thetaR;
    const Float4 alpha = lightSteeper ? thetaI : Splat(r.thetaR);
    const Float4 beta = lightSteeper ? Splat(r.thetaR) : thetaI;
    const Float4 sinAlpha = lightSteeper ? sinThetaI : Splat(r.sinThetaR);
    const Float4 tanBeta = lightSteeper ? Splat(r.tanThetaR) : sinThetaI / x;
    // tan((alpha + beta) / 2) = (sin alpha + sin beta) / (cos alpha + cos beta).
    const Float4 tanHalfSum = (sinThetaI + r.sinThetaR) / (x + r.cosR);
    const Float4 q = 2.0f * beta * kInversePi;
    const Float4 cphi = Dot4(lanes.lt, r.Vt);
    const Float4 M = cphi >= 0.0f ? sinAlpha : sinAlpha - q * q * q;
    const Float4 ab = 4.0f * alpha * beta * kInversePiSquared;
    const Float4 C3 = r.diffuseC3 * ab * ab;
    const Float4 h = r.diffuseA + cphi * r.diffuseB * M * tanBeta + (1.0f - Abs4(cphi)) * C3 * tanHalfSum;
    const Float4 l = r.diffuseL * (1.0f - cphi * q * q);
    return {h, l};
}

// The lobes of both halves of the lights, step by step: each step's two halves are
// independent, so that one half's long chain of exponentials and logarithms overlaps the
// other's. want: whether a half needs the lobe at all.
using Halves = Float4[2];

// The lobe value times its shadowing; 0 in lanes not live.
void IsotropicLobes(const KivBrdfRecord& r, const LightLanes (&lanes)[2], const bool (&want)[2], Halves& lobe)
{
    lobe[0] = lobe[1] = Float4{};
    if (!(r.m >= 1e-5f))
        return;
    Int4 vanishes[2]{};
    bool go[2];
    for (int h = 0; h < 2; ++h) {
        // Where even the widest lobe's exponential rounds to 0, so does this one.
        if (r.lobeBounded)
            vanishes[h] = -lanes[h].tauSquared * r.lobeInverseWidthU < kLobeVanishes;
        go[h] = want[h] && Any(lanes[h].live & ~vanishes[h]);
    }
    if (!go[0] && !go[1])
        return;
    Halves l{}, d{}, base{}, logBase{}, E0{};
    for (int h = 0; h < 2; ++h)
        if (go[h])
            l[h] = Log4(1.0f - lanes[h].x);
    for (int h = 0; h < 2; ++h)
        if (go[h]) {
            d[h] = (1.0f - PowFromLog4(l[h], Splat(r.p))) * r.Gr;
            base[h] = (1.0f - PowFromLog4(l[h], Splat(1.6f * r.p))) * r.Gr16;
        }
    for (int h = 0; h < 2; ++h)
        if (go[h])
            logBase[h] = Log4(base[h]);
    for (int h = 0; h < 2; ++h)
        if (go[h])
            E0[h] = r.m * PowOfBase4(base[h], logBase[h], Splat(0.1f * r.p));
    for (int h = 0; h < 2; ++h) {
        if (!go[h])
            continue;
        const Float4 x = lanes[h].x;
        const Float4 e = E0[h] * r.inverseExponentU;
        const Float4 E = e * e;
        const Float4 Q = 16.0f * E * (x + r.cosR) * (x + r.cosR);
        const Float4 value = Exp4(-lanes[h].tauSquared / Max4(4.0f * E, Splat(1e-4f))) / Max4(Q, Splat(1e-4f)) * d[h];
        lobe[h] = (vanishes[h] | (E0[h] == 0.0f)) ? Float4{} : value;
    }
}

// sqrt((along exponentU)^2 + (across exponentV)^2) / m.
Float4 DirectionExponent4(const KivBrdfRecord& r, const FrameCoordinates4& w)
{
    const Float4 bu = w.along * r.exponentU;
    const Float4 tv = w.across * r.exponentV;
    return FastSqrt4(bu * bu + tv * tv) / r.m;
}

void AnisotropicLobes(const KivBrdfRecord& r, const LightLanes (&lanes)[2], const bool (&want)[2], Halves& lobe)
{
    lobe[0] = lobe[1] = Float4{};
    FrameCoordinates4 half[2];
    Int4 vanishes[2]{};
    bool go[2];
    for (int h = 0; h < 2; ++h) {
        go[h] = want[h];
        if (!go[h])
            continue;
        half[h] = Project4(NormaliseUnlessTiny(lanes[h].across, lanes[h].acrossSquared), r.Bt, r.T);
        const Float4 hb = half[h].along;
        const Float4 ht = half[h].across;
        const Float4 widest = hb * hb * r.lobeInverseWidthU + ht * ht * r.lobeInverseWidthV;
        if (r.lobeBounded)
            vanishes[h] = -lanes[h].tauSquared / 4.0f * widest < kLobeVanishes;
        go[h] = Any(lanes[h].live & ~vanishes[h]);
    }
    if (!go[0] && !go[1])
        return;
    Halves d{Splat(1.0f), Splat(1.0f)}, E0{};
    if (r.m >= 1e-5f) {
        Halves PL{}, l{}, base{}, logBase{};
        for (int h = 0; h < 2; ++h)
            if (go[h]) {
                PL[h] = DirectionExponent4(r, Project4(lanes[h].lt, r.Bt, r.T));
                // One logarithm for both powers of 1 - x.
                l[h] = Log4(1.0f - lanes[h].x);
            }
        for (int h = 0; h < 2; ++h)
            if (go[h]) {
                d[h] = (1.0f - PowFromLog4(l[h], PL[h])) * r.viewShadowing;
                base[h] = 1.0f - PowFromLog4(l[h], 1.6f * PL[h]);
            }
        for (int h = 0; h < 2; ++h)
            if (go[h])
                logBase[h] = Log4(base[h]);
        for (int h = 0; h < 2; ++h)
            if (go[h])
                E0[h] = r.m * PowOfBase4(base[h], logBase[h], 0.1f * PL[h]) * r.viewWidth;
    }
    for (int h = 0; h < 2; ++h) {
        if (!go[h])
            continue;
        const Float4 x = lanes[h].x;
        const Float4 hb = half[h].along;
        const Float4 ht = half[h].across;
        const Float4 eu = E0[h] * r.inverseExponentU;
        const Float4 ev = E0[h] * r.inverseExponentV;
        const Float4 Q = 16.0f * eu * ev * (r.cosR + x) * (r.cosR + x);
        const Float4 k = hb * hb / Max4(eu * eu, Splat(1e-4f)) + ht * ht / Max4(ev * ev, Splat(1e-4f));
        const Float4 value = Exp4(-lanes[h].tauSquared / 4.0f * k) / Max4(Q, Splat(1e-4f)) * d[h];
        lobe[h] = vanishes[h] ? Float4{} : value;
    }
}

// What the terms need of the four lights from l on.
LightLanes PrepareLanes(const KivBrdfRecord& r, const Vector3* l)
{
    const Directions4 L{{l[0].x, l[1].x, l[2].x, l[3].x}, {l[0].y, l[1].y, l[2].y, l[3].y},
                        {l[0].z, l[1].z, l[2].z, l[3].z}};
    LightLanes lanes;
    const Float4 ln = Dot4(L, r.N);
    const Int4 zero = (L.x == 0.0f) & (L.y == 0.0f) & (L.z == 0.0f);
    lanes.live = ~zero & (ln > 0.0f);
    lanes.x = Min4(ln, Splat(1.0f));
    // The half-vector's tangent squared, tan(acos(H . N))^2, from the parts of L + V across and
    // along N: no calls, and no cancellation where H nears N.
    const Directions4 sum{L.x + r.V.x, L.y + r.V.y, L.z + r.V.z};
    lanes.sumN = Dot4(sum, r.N);
    lanes.sumSquared = Dot4(sum, sum);
    lanes.across = LessAlong(sum, r.N, lanes.sumN);
    lanes.acrossSquared = Dot4(lanes.across, lanes.across);
    lanes.tauSquared = lanes.acrossSquared / (lanes.sumN * lanes.sumN);
    const Directions4 lt = LessAlong(L, r.N, ln);
    lanes.lt = NormaliseUnlessTiny(lt, Dot4(lt, lt));
    return lanes;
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

KivBrdfResult KivBrdfRecord::Evaluate(const Vector3& l, int mask) const
{
    Vector3 directions[kKivLanes];
    int masks[kKivLanes];
    for (int i = 0; i < kKivLanes; ++i) {
        directions[i] = l;
        masks[i] = mask;
    }
    KivBrdfResult results[kKivLanes];
    Evaluate(directions, masks, results);
    return results[0];
}

void KivBrdfRecord::Evaluate(const Vector3 (&l)[kKivLanes], const int (&masks)[kKivLanes],
                             KivBrdfResult (&results)[kKivLanes]) const
{
    static_assert(kKivLanes == 8, "two halves of four lanes");
    for (KivBrdfResult& result : results)
        result = KivBrdfResult{};
    LightLanes lanes[2];
    Int4 mask[2];
    bool live[2];
    for (int h = 0; h < 2; ++h) {
        const int* const m = masks + 4 * h;
        mask[h] = Int4{m[0], m[1], m[2], m[3]};
        lanes[h] = PrepareLanes(*this, l + 4 * h);
        live[h] = Any(lanes[h].live);
    }
    if (!live[0] && !live[1])
        return;
    Halves r{}, g{}, b{};
    for (int h = 0; h < 2; ++h) {
        const Int4 diffuse = (mask[h] & int{KivDiffuseTerm}) != 0;
        if (!live[h] || !Any(diffuse & lanes[h].live))
            continue;
        const DiffuseShape shape = RoughDiffuse(*this, lanes[h]);
        const auto add = [&](float rho) {
            return diffuse ? diffuseWeight * (rho * shape.h + rho * rho * shape.l) * kInversePi : Float4{};
        };
        r[h] = add(diffuseColour.r);
        g[h] = add(diffuseColour.g);
        b[h] = add(diffuseColour.b);
    }
    Int4 specular[2];
    bool want[2];
    for (int h = 0; h < 2; ++h) {
        specular[h] = (mask[h] & int{KivSpecularTerm}) != 0;
        want[h] = live[h] && Any(specular[h] & lanes[h].live);
    }
    if (want[0] || want[1]) {
        Halves lobe;
        if (material->Parameters().anisotropic)
            AnisotropicLobes(*this, lanes, want, lobe);
        else
            IsotropicLobes(*this, lanes, want, lobe);
        for (int h = 0; h < 2; ++h) {
            if (!want[h])
                continue;
            Float4 e{};
            if (phongWeight > 0.0f) {
                const Float4 nh = lanes[h].sumN / Sqrt4(lanes[h].sumSquared);
                for (int i = 0; i < 4; ++i)
                    e[i] = lanes[h].live[i] && nh[i] > 0.0f ? std::pow(nh[i], phongExponent) : 0.0f;
            }
            const Float4 S = (lobe[h] * lobeScale + phongWeight * e) / lanes[h].x;
            r[h] = specular[h] ? r[h] + specularColour.r * S : r[h];
            g[h] = specular[h] ? g[h] + specularColour.g * S : g[h];
            b[h] = specular[h] ? b[h] + specularColour.b * S : b[h];
        }
    }
    for (int h = 0; h < 2; ++h) {
        const Int4 lacquer = (mask[h] & int{KivLacquerTerm}) != 0;
        if (lacquerThickness == 0.0f || !live[h] || !Any(lacquer & lanes[h].live))
            continue;
        const Float4 k = lacquerThickness / Max4(std::fabs(cosR) + lanes[h].x, Splat(1e-6f));
        r[h] = lacquer ? r[h] * Exp4(lacquerLog.x * k) : r[h];
        g[h] = lacquer ? g[h] * Exp4(lacquerLog.y * k) : g[h];
        b[h] = lacquer ? b[h] * Exp4(lacquerLog.z * k) : b[h];
    }
    for (int i = 0; i < kKivLanes; ++i) {
        const int h = i / 4;
        const int j = i % 4;
        if (!lanes[h].live[j])
            continue;
        results[i].colour = {r[h][j], g[h][j], b[h][j], 1.0f};
        results[i].cosI = lanes[h].x[j];
    }
}

bool AddColourForLightFunctor::operator()(const Light::SampleBase& sample, const SampleContext& context)
{
    directions_[pending_] = sample.GetDirection(context);
    colours_[pending_] = sample.GetColour(context);
    const Light* const owner = sample.GetLight();
    const int flags = owner != nullptr ? (owner->GetFlags() & 3) : 3;
    masks_[pending_] = (flags | KivLacquerTerm) & mask;
    if (++pending_ == kKivLanes)
        Flush();
    return true;
}

void AddColourForLightFunctor::Flush()
{
    if (pending_ == 0)
        return;
    // Lanes past the last light repeat the first and are not added.
    for (int i = pending_; i < kKivLanes; ++i) {
        directions_[i] = directions_[0];
        masks_[i] = 0;
    }
    KivBrdfResult results[kKivLanes];
    record->Evaluate(directions_, masks_, results);
    for (int i = 0; i < pending_; ++i) {
        const KivBrdfResult& r = results[i];
        const Colour& light = colours_[i];
        const float k = noCosine ? 1.0f : r.cosI;
        accumulator[0] += light.r * r.colour.r * k;
        accumulator[1] += light.g * r.colour.g * k;
        accumulator[2] += light.b * r.colour.b * k;
    }
    pending_ = 0;
}

} // namespace Orvex
