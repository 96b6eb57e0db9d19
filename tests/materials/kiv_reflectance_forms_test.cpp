// The layered material's reflectance against the plain form of its formulas (one call per
// angle, power and tangent, evaluated as written) over many materials, views and lights, so
// that the shortcuts the evaluation takes change nothing beyond float rounding.
#include "foundation/FastMath.h"
#include "foundation/SampleContext.h"
#include "interface/commands/MaterialMessages.h"
#include "lights/LightSample.h"
#include "materials/KivReflectance.h"
#include "materials/KivShaderMaterial.h"
#include "scene/SceneNodeRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace Orvex;
namespace M = Orvex::Interface::Materials;

constexpr float kPi = 3.1415927f;

Vector3 Tangential(const Vector3& v, const Vector3& n)
{
    Vector3 t = v - n * Dot(v, n);
    // A vector almost along the normal keeps its tiny length instead of being divided by nearly
    // zero. Callers recognise this case by the same bound, since a normalised result has the
    // squared length 1.
    if (Dot(t, t) > 1e-6f)
        t = t / std::sqrt(Dot(t, t));
    return t;
}

// Rises from 0 at c = 0 to 1 at c = 1 for a positive p, and faster for a larger p: c = 0.5 with p
// = 2 gives 0.75. With p = 0 it is 0 for every c, because std::pow(0, 0) is 1.
float Shadowing(float c, float p) { return 1.0f - std::pow(1.0f - c, p); }

// Each term as its formula reads.
KivBrdfResult Plain(const KivBrdfRecord& r, bool anisotropic, const Vector3& l, int mask)
{
    // Works from the finished record, so a comparison with Evaluate checks the evaluation and not
    // how Build derived the record's values.
    KivBrdfResult result;
    const Vector3 n{r.N.x, r.N.y, r.N.z};
    // The negated test also turns away a light that is not a number. Such lights return the
    // untouched result, whose cosine is 0.
    if (!(Dot(l, n) > 0.0f))
        return result;
    const float x = std::min(Dot(l, n), 1.0f);
    result.cosI = x;
    const Vector3 H = Normalise(l + r.V);
    const float nh = Dot(H, n);
    // The half-angle's tangent in double: in single precision it loses digits where H nears N.
    const auto wide = [](const Vector3& w) { return std::array<double, 3>{w.x, w.y, w.z}; };
    const std::array<double, 3> sum = {wide(l)[0] + wide(r.V)[0], wide(l)[1] + wide(r.V)[1], wide(l)[2] + wide(r.V)[2]};
    const double sumN = sum[0] * n.x + sum[1] * n.y + sum[2] * n.z;
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    const float tau = static_cast<float>(std::tan(std::acos(std::clamp(sumN / length, -1.0, 1.0))));
    const Vector3 lt = Tangential(l, n);
    const Vector3 vt = Tangential(r.V, n);
    const float thetaR = std::acos(r.cosR);
    Colour& out = result.colour;
    if ((mask & KivDiffuseTerm) != 0) {
        // These starting values are the smooth case: with h = 1 and ll = 0 each channel becomes
        // weight * rho / pi.
        float h = 1.0f;
        float ll = 0.0f;
        if (r.sigma != 0.0f) {
            const float thetaI = std::acos(x);
            // Taking the larger and the smaller angle, instead of light and view, keeps the term
            // the same when the two are swapped.
            const float alpha = std::max(thetaI, thetaR);
            const float beta = std::min(thetaI, thetaR);
            const float s2 = r.sigma * r.sigma;
            // These are the constants of the Oren-Nayar model. For sigma = 0.5, s2 is 0.25, A is
            // about 0.78 and J about 0.74; as sigma nears 0 they go to 1 and 0, which leads back
            // to the smooth case.
            const float A = 1.0f - 0.5f * s2 / (s2 + 0.33f);
            const float J = s2 / (s2 + 0.09f);
            const float q = 2.0f * beta / kPi;
            // The cosine of the azimuth between light and view. If one of them lies along the
            // normal its tangent is almost zero, so this is about 0 and the azimuth loses its
            // influence.
            const float cphi = Dot(lt, vt);
            const float Ms = cphi >= 0.0f ? std::sin(alpha) : std::sin(alpha) - q * q * q;
            const float C3 = 0.125f * J * std::pow(4.0f * alpha * beta / (kPi * kPi), 2.0f);
            h = A + cphi * 0.45f * J * Ms * std::tan(beta) +
                (1.0f - std::fabs(cphi)) * C3 * std::tan((alpha + beta) / 2.0f);
            ll = 0.17f * s2 / (s2 + 0.13f) * (1.0f - cphi * q * q);
        }
        // The second part grows with the square of the reflectance, as light that bounces twice
        // between facets is coloured twice.
        const auto add = [&](float rho) { return r.diffuseWeight * (rho * h + rho * rho * ll) / kPi; };
        out.r += add(r.diffuseColour.r);
        out.g += add(r.diffuseColour.g);
        out.b += add(r.diffuseColour.b);
    }
    if ((mask & KivSpecularTerm) != 0) {
        const float m = r.m;
        const float c0 = std::max(r.cosR, 0.0f);
        float c = 0.0f;
        float d = 1.0f;
        if (!anisotropic) {
            // Without roughness c stays 0, so the isotropic lobe vanishes. The anisotropic branch
            // below treats the same case differently.
            if (m >= 1e-5f) {
                const float p = r.exponentU / m;
                d = Shadowing(x, p) * Shadowing(c0, p);
                // With a zero exponent both shadowing factors are 0 and the power is 0 to the 0,
                // which std::pow defines as 1. E0 is then m, not 0, while d is 0 and still removes
                // the lobe.
                const float E0 = m * std::pow(Shadowing(x, 1.6f * p) * Shadowing(c0, 1.6f * p), 0.1f * p);
                if (E0 != 0.0f) {
                    const float E = std::pow(E0 / std::max(r.exponentU, 1e-4f), 2.0f);
                    const float Q = 16.0f * E * (x + r.cosR) * (x + r.cosR);
                    c = std::exp(-tau * tau / std::max(4.0f * E, 1e-4f)) / std::max(Q, 1e-4f);
                }
            }
        } else {
            const Vector3 a0{0.09950372f, 0.0f, 0.9950372f};
            // Projects a fixed axis into the surface, so the frame depends on the normal and not
            // on the view. For a normal along +z the result is the x axis.
            const Vector3 t0 = Normalise(a0 - n * Dot(a0, n));
            const float cr = std::cos(r.rotation);
            const float sr = std::sin(r.rotation);
            // Rotates t0 about the normal by the record's angle. The last part is close to zero
            // because t0 is perpendicular to n, but the full rotation formula has it. For n along
            // +z and no rotation, T is the x axis and Bt the y axis.
            const Vector3 T = t0 * cr + Cross(n, t0) * sr + n * (Dot(n, t0) * (1.0f - cr));
            const Vector3 Bt = Normalise(Cross(n, T));
            const auto project = [&](const Vector3& w, float& along, float& across) {
                // A direction along the normal has no tangent to project. It counts as lying fully
                // along Bt, since (0, 0) would make the exponent 0 and so remove the lobe through
                // the shadowing.
                along = Dot(w, w) > 1e-6f ? Dot(w, Bt) : 1.0f;
                across = Dot(w, w) > 1e-6f ? Dot(w, T) : 0.0f;
            };
            float hb, ht, lb, ltt, vb, vtt;
            project(Tangential(l + r.V, n), hb, ht);
            project(lt, lb, ltt);
            project(vt, vb, vtt);
            float E0 = 0.0f;
            if (m >= 1e-5f) {
                const auto exponent = [&](float b, float t) {
                    // With b = 1 and t = 0 this is exponentU / m, the same p as in the isotropic
                    // branch, apart from the rounding of FastSqrt.
                    return FastSqrt(std::pow(b * r.exponentU, 2.0f) + std::pow(t * r.exponentV, 2.0f)) / m;
                };
                const float PL = exponent(lb, ltt);
                const float PV = exponent(vb, vtt);
                d = Shadowing(x, PL) * Shadowing(r.cosR, PV);
                E0 = m * std::pow(Shadowing(x, 1.6f * PL), 0.1f * PL) *
                     std::pow(Shadowing(r.cosR, 1.6f * PV), 0.1f * PV);
            }
            // For m below 1e-5, E0 is still 0 here. The lower bounds of 1e-4 then take over,
            // leaving a very narrow and very high peak around tau = 0 instead of no lobe.
            const float eu = E0 / std::max(r.exponentU, 1e-4f);
            const float ev = E0 / std::max(r.exponentV, 1e-4f);
            const float Q = 16.0f * eu * ev * (r.cosR + x) * (r.cosR + x);
            // With equal exponents and hb and ht on the unit circle this is the isotropic lobe
            // again, as eu * ev equals E there. Only the bounds are applied at different places.
            c = std::exp(-tau * tau / 4.0f *
                         (hb * hb / std::max(eu * eu, 1e-4f) + ht * ht / std::max(ev * ev, 1e-4f))) /
                std::max(Q, 1e-4f);
        }
        const float e = r.phongWeight > 0.0f && nh > 0.0f ? std::pow(nh, r.phongExponent) : 0.0f;
        // The Phong weight blends between the two lobes. The whole is divided by the light's
        // cosine x, which cancels when the caller multiplies by cosI; x is above 0 because of the
        // early return.
        const float S =
            (c * d * r.fresnelWeight / (r.cosR * 3.1415927f) * (1.0f - r.phongWeight) + r.phongWeight * e) / x;
        out.r += r.specularColour.r * S;
        out.g += r.specularColour.g * S;
        out.b += r.specularColour.b * S;
    }
    // Must come last, as it tints what the other terms have added; asked for alone it leaves
    // black. The exponent is the path length: thickness 1 with light and view along the normal
    // gives 1 / 2, and flatter angles give more.
    if ((mask & KivLacquerTerm) != 0 && r.lacquerThickness != 0.0f) {
        const float k = r.lacquerThickness / std::max(std::fabs(r.cosR) + x, 1e-6f);
        out.r *= std::pow(r.lacquerColour.r, k);
        out.g *= std::pow(r.lacquerColour.g, k);
        out.b *= std::pow(r.lacquerColour.b, k);
    }
    return result;
}

Vector3 Direction(float theta, float phi)
{
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// Turns a direction given about +z into the frame of the unit normal n.
Vector3 AboutNormal(const Vector3& w, const Vector3& n)
{
    // The helper axis must not be nearly parallel to n, or the cross product would lose its
    // direction. Where n.x reaches 0.9 the y axis takes over. The angle to the normal is kept,
    // while the zero of the azimuth is arbitrary.
    const Vector3 helper = std::fabs(n.x) < 0.9f ? Vector3{1.0f, 0.0f, 0.0f} : Vector3{0.0f, 1.0f, 0.0f};
    const Vector3 u = Normalise(Cross(helper, n));
    const Vector3 v = Cross(n, u);
    return u * w.x + v * w.y + n * w.z;
}

TEST(KivReflectanceForms, EveryTermMatchesItsPlainFormula)
{
    // A fixed seed lets a reported material and light number be found again. Each extra draw
    // shifts all later values, so a new random parameter changes the whole set of cases.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto between = [&](float low, float high) { return low + (high - low) * unit(random); };
    double worst = 0.0;
    // The divisors 2, 3, 4, 5, 7, 11 and 13 share few factors, so the special cases meet in many
    // combinations. With 4 views, 20 lights and 3 masks this makes 28800 evaluations.
    for (int materialIndex = 0; materialIndex < 120; ++materialIndex) {
        M::Kiv message;
        message.colour = {unit(random), unit(random), unit(random), 1.0f};
        message.specular_color = {unit(random), unit(random), unit(random), 1.0f};
        message.lacquer_color = {between(0.2f, 1.0f), between(0.2f, 1.0f), between(0.2f, 1.0f), 1.0f};
        message.lacquer_thickness = materialIndex % 3 == 0 ? 0.0f : between(0.05f, 1.5f);
        message.roughness = materialIndex % 4 == 0 ? 0.0f : between(0.05f, 1.5f);
        message.specular_roughness = materialIndex % 7 == 0 ? 0.0f : between(0.05f, 0.8f);
        message.specular_index = between(1.1f, 2.5f);
        message.anisotropy_u = between(1.0f, 20.0f);
        message.anisotropy_v = materialIndex % 2 == 0 ? message.anisotropy_u : between(1.0f, 20.0f);
        // No width along u, where the light along the normal takes powers of 0 of 0.
        if (materialIndex % 11 == 0)
            message.anisotropy_u = 0.0f;
        if (materialIndex % 13 == 0)
            message.lacquer_color.g = 0.0f;
        message.anisotropy_rotation = materialIndex % 3 == 1 ? 0.0f : between(-3.0f, 3.0f);
        message.fixed_anisotropy_frame = materialIndex % 2 == 1;
        message.gloss_lobe_weight = materialIndex % 5 == 0 ? between(0.1f, 0.9f) : 0.0f;
        message.gloss_lobe_exponent = between(1.0f, 50.0f);
        message.diffuse_amount = between(0.2f, 1.0f);
        const auto material = MakeNode<KIVShaderMaterial>(message);
        // Taken from the material, so the plain form follows the branch that the material itself
        // has chosen.
        const bool anisotropic = material->Parameters().anisotropic;
        const Vector3 n = Normalise(Vector3{between(-0.5f, 0.5f), between(-0.5f, 0.5f), 1.0f});
        for (int viewIndex = 0; viewIndex < 4; ++viewIndex) {
            const Vector3 v = AboutNormal(Direction(between(0.0f, 1.45f), between(0.0f, 2.0f * kPi)), n);
            const KivBrdfRecord record = KivBrdfRecord::Build({n.x, n.y, n.z}, v, std::min(std::fabs(Dot(n, v)), 1.0f),
                                                              *material, KivMapTable{}, std::nullopt);
            for (int lightIndex = 0; lightIndex < 20; ++lightIndex) {
                // A light below the surface, the view's own direction and the normal's.
                Vector3 l = AboutNormal(Direction(between(0.0f, 1.45f), between(0.0f, 2.0f * kPi)), n);
                if (lightIndex == 0)
                    l = AboutNormal(Direction(between(1.7f, 3.0f), 0.3f), n);
                if (lightIndex == 1)
                    l = v;
                if (lightIndex == 2)
                    l = n;
                for (const int mask : {int{KivAllTerms}, KivDiffuseTerm | KivLacquerTerm, int{KivSpecularTerm}}) {
                    // Without roughness the lobe is 1e-4 wide: its exponent grows the rounding of
                    // L + V far beyond any other term's.
                    const double tolerance = record.m < 1e-5f && (mask & KivSpecularTerm) != 0 ? 2e-3 : 5e-4;
                    const KivBrdfResult got = record.Evaluate(l, mask);
                    const KivBrdfResult plain = Plain(record, anisotropic, l, mask);
                    ASSERT_EQ(got.cosI, plain.cosI);
                    for (const auto& [g, p] : {std::pair{got.colour.r, plain.colour.r},
                                               std::pair{got.colour.g, plain.colour.g},
                                               std::pair{got.colour.b, plain.colour.b}}) {
                        // Relative error, but with a floor of 1e-3 under the divisor. Below that
                        // value the bound turns absolute, 5e-4 * 1e-3 = 5e-7, so nearly black
                        // channels do not fail over their last digits.
                        const double error = std::fabs(g - p) / std::max(1e-3, std::fabs(double{p}));
                        // Keeps the looser cases without roughness out of the reported figure. A
                        // value that is not a number would slip past std::max, but the assertion
                        // that follows fails on it.
                        if (tolerance < 1e-3)
                            worst = std::max(worst, error);
                        ASSERT_LT(error, tolerance) << "material " << materialIndex << " light " << lightIndex << " mask "
                                               << mask << ": " << g << " against " << p;
                    }
                    EXPECT_EQ(got.colour.a, 1.0f);
                }
            }
        }
    }
    RecordProperty("worst_relative_error", std::to_string(worst));
}

// The lacquer alone, as the ratio of a smooth white base with and without it: each channel's
// colour to the power of the path length, to float rounding over many colours and angles.
TEST(KivReflectanceForms, LacquerTintsEachChannelByItsPower)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::size_t mismatches = 0;
    for (int i = 0; i < 400; ++i) {
        M::Kiv message;
        message.colour = {1.0f, 1.0f, 1.0f, 1.0f};
        // The three channels cover different ranges: red from 0 to 1, green from 0.05 to 1.05 and
        // blue from 1 to 2, where the lacquer brightens.
        message.lacquer_color = {unit(random), 0.05f + unit(random), 1.0f + unit(random), 1.0f};
        message.lacquer_thickness = 0.01f + 3.0f * unit(random);
        const auto material = MakeNode<KIVShaderMaterial>(message);
        const Vector3 v = Direction(1.5f * unit(random), 6.0f * unit(random));
        const Vector3 n{0.0f, 0.0f, 1.0f};
        const KivBrdfRecord record =
            KivBrdfRecord::Build({0.0f, 0.0f, 1.0f}, v, std::min(std::fabs(v.z), 1.0f), *material, KivMapTable{}, std::nullopt);
        const Vector3 l = Direction(1.5f * unit(random), 6.0f * unit(random));
        // The ratio of the two colours cancels the diffuse part. The base is above 0 because the
        // polar angle stays at or below 1.5, short of the horizon.
        const Colour base = record.Evaluate(l, KivDiffuseTerm).colour;
        const Colour tinted = record.Evaluate(l, KivDiffuseTerm | KivLacquerTerm).colour;
        const double k = message.lacquer_thickness / std::max(std::fabs(record.cosR) + std::min(Dot(l, n), 1.0f), 1e-6f);
        for (const auto& [got, c] : {std::pair{tinted.r / base.r, message.lacquer_color.r},
                                     std::pair{tinted.g / base.g, message.lacquer_color.g},
                                     std::pair{tinted.b / base.b, message.lacquer_color.b}}) {
            const double exact = std::pow(double{c}, k);
            // Rounding in the exponent grows with the size of k * log(c), so the allowance does
            // too: c = 0.01 and k = 3 give about 13.8 and so 1.4e-5 relative. Near 1 it stays at
            // 1e-6.
            const double allowed = 1e-6 * std::max(1.0, std::fabs(k * std::log(double{c})));
            // Written as a negated comparison so that a result that is not a number counts as a
            // mismatch. The tiny constant covers powers that are almost zero.
            if (!(std::fabs(got - exact) <= allowed * exact + 1e-30))
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// A light sample of a fixed direction and colour, without a light.
class FixedLightSample final : public Light::SampleBase {
public:
    FixedLightSample(const Vector3& direction, const Colour& colour) : direction_(direction), colour_(colour) {}
    Vector3 GetDirection(const SampleContext&) const override { return direction_; }
    LightIllumination GetIllumination(const SampleContext&) const override { return {colour_, colour_}; }
    Colour GetColour(const SampleContext&) const override { return colour_; }

private:
    Vector3 direction_;
    Colour colour_;
};

// Materials whose terms take every road: rough and smooth diffuse, both lobes, a lobe without
// roughness, a Phong part, with and without lacquer.
std::vector<M::Kiv> RoadMaterials()
{
    std::vector<M::Kiv> all;
    // Material 1 has smooth diffuse, 3 a Phong part, 4 no specular roughness and 5 no lacquer.
    // Even numbers have unequal widths in a fixed frame, odd ones equal widths; 2 is the even one
    // without rotation.
    for (int i = 0; i < 6; ++i) {
        M::Kiv m;
        m.colour = {0.7f, 0.5f, 0.3f, 1.0f};
        m.specular_color = {0.9f, 0.8f, 1.0f, 1.0f};
        m.specular_index = 1.6f;
        m.specular_roughness = i == 4 ? 0.0f : 0.25f;
        m.roughness = i == 1 ? 0.0f : 0.6f;
        m.anisotropy_u = 12.0f;
        m.anisotropy_v = i % 2 == 0 ? 3.0f : 12.0f;
        m.fixed_anisotropy_frame = i % 2 == 0;
        m.anisotropy_rotation = i == 2 ? 0.0f : 0.7f;
        m.gloss_lobe_weight = i == 3 ? 0.4f : 0.0f;
        m.gloss_lobe_exponent = 20.0f;
        m.lacquer_color = {0.8f, 0.6f, 0.9f, 1.0f};
        m.lacquer_thickness = i == 5 ? 0.0f : 0.4f;
        all.push_back(m);
    }
    return all;
}

// Lights taken together, each with its own mask, give each light's result alone to the bit: no
// lane sees its neighbours, whether they are lit, below the surface or zero.
TEST(KivReflectanceForms, LightsTakenTogetherMatchEachAlone)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int masks[] = {KivAllTerms, KivDiffuseTerm | KivLacquerTerm, KivSpecularTerm, KivDiffuseTerm, 0,
                         KivSpecularTerm | KivLacquerTerm};
    for (const M::Kiv& message : RoadMaterials()) {
        const auto material = MakeNode<KIVShaderMaterial>(message);
        const Vector3 n = Normalise(Vector3{0.2f, -0.1f, 1.0f});
        for (int viewIndex = 0; viewIndex < 3; ++viewIndex) {
            const Vector3 v = AboutNormal(Direction(1.4f * unit(random), 6.28f * unit(random)), n);
            const KivBrdfRecord record = KivBrdfRecord::Build(n, v, std::min(std::fabs(Dot(n, v)), 1.0f), *material,
                                                              KivMapTable{}, std::nullopt);
            for (int group = 0; group < 40; ++group) {
                Vector3 l[kKivLanes];
                int m[kKivLanes];
                for (int i = 0; i < kKivLanes; ++i) {
                    // About 15 percent of the lights lie below the surface, 5 percent are zero and
                    // 5 percent equal the view; the rest are above. Dark and lit lanes thus mix
                    // within a group.
                    const float kind = unit(random);
                    l[i] = kind < 0.15f   ? AboutNormal(Direction(1.6f + 1.4f * unit(random), 6.28f * unit(random)), n)
                           : kind < 0.2f  ? Vector3{}
                           : kind < 0.25f ? v
                                          : AboutNormal(Direction(1.5f * unit(random), 6.28f * unit(random)), n);
                    // The factor just under 6 keeps the index at 5 or below, even if the draw
                    // rounds up to 1.
                    m[i] = masks[static_cast<int>(unit(random) * 5.99f)];
                }
                KivBrdfResult together[kKivLanes];
                record.Evaluate(l, m, together);
                for (int i = 0; i < kKivLanes; ++i) {
                    const KivBrdfResult alone = record.Evaluate(l[i], m[i]);
                    EXPECT_EQ(together[i].cosI, alone.cosI);
                    EXPECT_EQ(together[i].colour, alone.colour) << "lane " << i << " mask " << m[i];
                }
            }
        }
    }
}

// The light visitor adds every light once, in order, also when the last group is not full, with
// and without the cosine.
TEST(KivReflectanceForms, TheLightVisitorAddsEveryLightOnce)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const M::Kiv message = RoadMaterials()[0];
    const auto material = MakeNode<KIVShaderMaterial>(message);
    const Vector3 n{0.0f, 0.0f, 1.0f};
    const Vector3 v = Direction(0.5f, 1.0f);
    const KivBrdfRecord record = KivBrdfRecord::Build(n, v, v.z, *material, KivMapTable{}, std::nullopt);
    // Runs from no light at all, through partly filled and exactly full groups, to one light more
    // than two full groups.
    for (int count = 0; count <= 2 * kKivLanes + 1; ++count) {
        std::vector<FixedLightSample> lights;
        // The polar angle reaches 1.8, beyond the horizon at about 1.57, so some lights add
        // nothing but still take a place in their group.
        for (int i = 0; i < count; ++i)
            lights.emplace_back(Direction(1.8f * unit(random), 6.28f * unit(random)),
                                Colour{unit(random), unit(random), unit(random), 1.0f});
        for (const auto& [mask, noCosine] :
             {std::pair{int{KivAllTerms}, false}, std::pair{KivDiffuseTerm | KivLacquerTerm, true}}) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            AddColourForLightFunctor visitor(&record, sum, mask, noCosine);
            float expected[3] = {0.0f, 0.0f, 0.0f};
            for (const FixedLightSample& light : lights) {
                // The visitor must ask for the next light each time; a false here would end a
                // visit early.
                EXPECT_TRUE(visitor(light, SampleContext()));
                const KivBrdfResult r = record.Evaluate(light.GetDirection(SampleContext()), mask);
                const Colour c = light.GetColour(SampleContext());
                const float k = noCosine ? 1.0f : r.cosI;
                // Added light by light in the visitor's order. Float addition depends on the
                // order, and the comparison below is exact.
                expected[0] += c.r * r.colour.r * k;
                expected[1] += c.g * r.colour.g * k;
                expected[2] += c.b * r.colour.b * k;
            }
            // Lights of a group that is not yet full are still waiting in the visitor. Reading the
            // sum before this call would miss them, for instance the single light when count is 1.
            visitor.Flush();
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(sum[channel], expected[channel]) << count << " lights, channel " << channel;
        }
    }
}

} // namespace
