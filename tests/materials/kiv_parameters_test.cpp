// The layered material's parameters, map slots and updates, and its reflectance function:
// Lambert limit, horizon, Fresnel, lacquer, reciprocity and energy.
#include "foundation/ShadingContext.h"
#include "interface/commands/MaterialMessages.h"
#include "maps/ConstantMap.h"
#include "materials/KivReflectance.h"
#include "materials/KivShaderMaterial.h"
#include "scene/SceneNodeRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

using namespace Orvex;
namespace M = Orvex::Interface::Materials;

constexpr float kPi = std::numbers::pi_v<float>;

// One static context serves all lookups, so the returned reference stays valid. Its texture
// coordinate does not matter because the maps in these tests are constant.
const SimpleShadingContext& Anywhere()
{
    static const SimpleShadingContext context(TextureCoordinate{});
    return context;
}

// The material's opacity answers do not look at the hit.
const Intersectable& AnyHit()
{
    alignas(64) static unsigned char storage[512];
    return *reinterpret_cast<const Intersectable*>(storage);
}

auto Make(const M::Kiv& message) { return MakeNode<KIVShaderMaterial>(message); }

TEST(KivParameters, DefaultMessageIsBlackOpaqueAndNonReflecting)
{
    const auto material = Make(M::Kiv{});
    const KivParameters& p = material->Parameters();
    EXPECT_EQ(p.colour, Colour(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(p.reflectionColour, Colour(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(material->AllowsOverride());
    EXPECT_EQ(material->GetEmission(Anywhere()), Colour(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(material->IsLightEmitting());
    EXPECT_TRUE(material->DependsOnOcclusionSettings());
}

TEST(KivParameters, TransparencyAndMapsDecideOpacity)
{
    M::Kiv half;
    half.transparency = 0.5f;
    const auto clear = Make(half);
    const Intersectable& hit = AnyHit();
    EXPECT_FALSE(clear->AllowsOverride());
    EXPECT_FALSE(clear->IsOpaque(hit));
    EXPECT_FLOAT_EQ(clear->GetTransparency(hit), 0.5f);

    M::Kiv shadowless;
    shadowless.casts_shadows = false;
    EXPECT_FALSE(Make(shadowless)->IsOpaque(hit));

    const auto map = MakeNode<ConstantMap>(Colour(1.0f));
    const auto withTransparencyMap = Make(M::Kiv{});
    // The second value is the map's amount. A transparency map ends opacity by being there, even
    // at amount 0, whereas the cutout map below leaves the material opaque at 0 and counts only
    // once its amount is raised to 0.5.
    withTransparencyMap->SetMap(KivSlot::Transparency, {map.Get(), 0.0f});
    EXPECT_FALSE(withTransparencyMap->IsOpaque(hit));

    const auto withCutoutMap = Make(M::Kiv{});
    withCutoutMap->SetMap(KivSlot::Cutout, {map.Get(), 0.0f});
    EXPECT_TRUE(withCutoutMap->IsOpaque(hit));
    withCutoutMap->SetMap(KivSlot::Cutout, {map.Get(), 0.5f});
    EXPECT_FALSE(withCutoutMap->IsOpaque(hit));
}

TEST(KivParameters, GlossyCountChangeMattersOnlyWhereGlossyRaysAreTraced)
{
    for (const float glossiness : {1.0f, 0.8f}) {
        M::Kiv first;
        first.reflection_glossiness = glossiness;
        M::Kiv second = first;
        second.glossy_samples = 9;
        const auto material = Make(first);
        const auto incoming = Make(second);
        // At glossiness 1 no glossy rays are traced, so a new sample count cannot alter the
        // picture and nothing has to be redrawn. The count must be taken over all the same, or a
        // later change of glossiness would work with a stale number.
        const SceneChangeInvalidation expected =
            glossiness < 1.0f ? SceneChangeInvalidation::SceneChanged : SceneChangeInvalidation{};
        EXPECT_EQ(material->UpdateFromMessage(*incoming), expected) << glossiness;
        EXPECT_EQ(material->Parameters().glossySamples, 9) << glossiness;
        // The incoming material ends up with the old count, the default 1: the update exchanges
        // the parameters instead of copying them.
        EXPECT_EQ(incoming->Parameters().glossySamples, 1);
    }
    M::Kiv cutoff;
    cutoff.reflection_cutoff = 0.3f;
    EXPECT_EQ(Make(M::Kiv{})->UpdateFromMessage(*Make(cutoff)), SceneChangeInvalidation{});
    M::Kiv other;
    other.transparency = 0.25f;
    const auto material = Make(M::Kiv{});
    EXPECT_EQ(material->UpdateFromMessage(*Make(other)), SceneChangeInvalidation::SceneChanged);
    // The override answer has to follow the new transparency, so it may not stay as it was when
    // the material was made.
    EXPECT_FALSE(material->AllowsOverride());
}

TEST(KivParameters, OcclusionSampleCountClampsToSixteenBits)
{
    const struct {
        std::int32_t sent;
        std::uint16_t kept;
    } cases[] = {{-1, 0}, {70000, 65535}, {65536, 65535}, {12, 12}};
    // Plain narrowing to sixteen bits would wrap: -1 would become 65535, 65536 would become 0 and
    // 70000 would become 4464. Clamping gives the nearest count that fits instead.
    for (const auto& c : cases) {
        M::Kiv message;
        message.ao_number_of_samples = c.sent;
        EXPECT_EQ(Make(message)->GetOcclusionSettings().Samples, c.kept) << c.sent;
    }
}

TEST(KivParameters, DirectLookupIgnoresAlphaWhileTheTableWeighsIt)
{
    const auto material = Make(M::Kiv{});
    const auto map = MakeNode<ConstantMap>(Colour(1.0f, 0.5f, 0.0f, 0.0f));
    material->SetMap(KivSlot::Roughness, {map.Get(), 1.0f});
    // The map's alpha is 0. The direct lookup still returns 0.5 from its colour, and at amount 1
    // nothing of the default 0.7 remains; the table weighs the same colour by alpha and so arrives
    // at 0.
    EXPECT_FLOAT_EQ(material->GetScalarParameter(KivSlot::Roughness, 0.7f, Anywhere()), 0.5f);
    const KivMapTable table = material->EvaluateMapTable(Anywhere());
    EXPECT_FLOAT_EQ(MapTableScalar(table, KivSlot::Roughness, 0.7f), 0.0f);
    // A half amount blends with the default; the colour lookup adds the default where alpha lacks.
    material->SetMap(KivSlot::Colour, {map.Get(), 0.5f});
    // For red, the default 0.2 at half amount gives 0.1. The map's part is its red 1 plus the
    // default 0.2, added in full because alpha is 0, and half of that is 0.6, so the sum is 0.7.
    // Alpha comes out as 0 although the default's is 1.
    const Colour c = material->GetColourParameter(KivSlot::Colour, {0.2f, 0.2f, 0.2f, 1.0f}, Anywhere());
    EXPECT_FLOAT_EQ(c.r, 0.1f + (1.0f + 0.2f) * 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.0f);
    // Without a usable slot the default stands.
    EXPECT_FLOAT_EQ(material->GetScalarParameter(KivSlot::PhongWeight, 0.3f, Anywhere()), 0.3f);
}

TEST(KivParameters, SlotOutOfRangeChangesNothing)
{
    const auto material = Make(M::Kiv{});
    const auto map = MakeNode<ConstantMap>(Colour(1.0f));
    EXPECT_THROW(material->SetMap(28, {map.Get(), 1.0f}), std::out_of_range);
    // The refused index must not have written to a neighbouring slot before the exception left
    // SetMap.
    for (std::uint32_t i = 0; i < kKivSlotCount; ++i)
        EXPECT_EQ(material->GetMap(i).map, nullptr);
    EXPECT_EQ(material->SetMap(5, {map.Get(), 1.0f}), SceneChangeInvalidation::SceneChanged);
}

TEST(KivParameters, EmissionIsATintedBlackBody)
{
    M::Kiv message;
    message.luminance = 2.0f;
    message.filter_color = {0.5f, 1.0f, 0.0f, 1.0f};
    message.light_emitting = true;
    const auto material = Make(message);
    const Colour c = material->GetEmission(Anywhere());
    EXPECT_TRUE(material->IsLightEmitting());
    EXPECT_GT(c.r, 0.0f);
    // Without the filter red would exceed green at this temperature, so green in the lead shows
    // that the tint was applied.
    EXPECT_GT(c.g, c.r); // halved red of a 4000 K body
    EXPECT_EQ(c.b, 0.0f);
}

// A record over a flat normal with the material's own values.
struct Brdf {
    explicit Brdf(const M::Kiv& message, Vector3 view = {0.0f, 0.0f, 1.0f}) : material(Make(message))
    {
        const Normal n{0.0f, 0.0f, 1.0f};
        view = Normalise(view);
        // The cosine is capped because rounding can push the dot product of two unit vectors just
        // above 1, where an arc cosine has no value. The view is normalised first, since both the
        // cosine and the record rely on its unit length.
        record = KivBrdfRecord::Build(n, view, std::min(std::fabs(Dot(n, view)), 1.0f), *material, KivMapTable{},
                                      std::nullopt);
    }
    updateable_ptr<KIVShaderMaterial, SceneNode> material;
    KivBrdfRecord record;
};

Vector3 Direction(float theta, float phi)
{
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

TEST(KivReflectance, SmoothDiffuseIsLambertAndTheHorizonAddsNothing)
{
    M::Kiv message;
    message.colour = {0.6f, 0.3f, 0.9f, 1.0f};
    const Brdf brdf(message, {0.3f, 0.1f, 1.0f});
    // All terms are asked for, yet the result is colour / pi: with the default message the
    // specular and lacquer terms add nothing.
    const KivBrdfResult lit = brdf.record.Evaluate(Direction(0.7f, 2.0f), KivAllTerms);
    EXPECT_FLOAT_EQ(lit.colour.r, 0.6f / kPi);
    EXPECT_FLOAT_EQ(lit.colour.b, 0.9f / kPi);
    EXPECT_NEAR(lit.cosI, std::cos(0.7f), 1e-6f);
    // One light lies exactly on the horizon, one below it, and one has no direction at all. Each
    // must give black with a cosine of 0 rather than a division by zero.
    for (const Vector3 l : {Vector3{1.0f, 0.0f, 0.0f}, Vector3{0.0f, 0.6f, -0.8f}, Vector3{}}) {
        const KivBrdfResult dark = brdf.record.Evaluate(l, KivAllTerms);
        EXPECT_EQ(dark.colour, Colour(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(dark.cosI, 0.0f);
    }
}

TEST(KivReflectance, FresnelOfDielectrics)
{
    // Straight on, the reflectance is ((1.5 - 1) / (1.5 + 1)) squared, which is 0.04.
    EXPECT_NEAR(FresnelDielectric(1.0f, 1.0f, 1.5f), 0.04f, 0.04f * 0.005f);
    // Going from index 1.5 to 1, a cosine of 0.2 means a sine of 0.98, and 1.5 * 0.98 = 1.47
    // exceeds 1: total internal reflection.
    EXPECT_EQ(FresnelDielectric(0.2f, 1.5f, 1.0f), 1.0f);
    EXPECT_EQ(FresnelDielectric(0.5f, 1.3f, 1.3f), 0.0f);
    // Grazing view reflects nearly everything.
    EXPECT_GT(FresnelDielectric(0.01f, 1.0f, 1.5f), 0.9f);
}

TEST(KivReflectance, EqualIndicesRemoveTheLobeButKeepThePhongPart)
{
    M::Kiv message;
    message.specular_color = {1.0f, 1.0f, 1.0f, 1.0f};
    message.specular_roughness = 0.3f;
    message.anisotropy_u = 5.0f;
    message.anisotropy_v = 5.0f;
    message.specular_index = 1.0f;
    // Light and view lie at the same angle on nearly opposite sides, so the half vector is close
    // to the normal and the lobe would be strong. A result of 0 therefore comes from the equal
    // indices, whose Fresnel weight is 0, and not from a badly chosen direction.
    const Vector3 l = Direction(0.4f, 3.1f);
    const Vector3 v = Direction(0.4f, 0.0f);
    EXPECT_EQ(Brdf(message, v).record.Evaluate(l, KivSpecularTerm).colour.r, 0.0f);
    message.gloss_lobe_weight = 0.5f;
    message.gloss_lobe_exponent = 10.0f;
    const Brdf phong(message, v);
    const Vector3 h = Normalise(l + v);
    // The Phong part is the weight 0.5 times the tenth power of the half vector's cosine, with no
    // Fresnel factor. It is divided by the light's cosine, which the caller multiplies in again.
    EXPECT_FLOAT_EQ(phong.record.Evaluate(l, KivSpecularTerm).colour.r,
                    0.5f * std::pow(h.z, 10.0f) / std::cos(0.4f));
    message.specular_index = 1.5f;
    message.gloss_lobe_weight = 0.0f;
    EXPECT_GT(Brdf(message, v).record.Evaluate(l, KivSpecularTerm).colour.r, 0.0f);
}

TEST(KivReflectance, LacquerTintsByItsPathLength)
{
    M::Kiv message;
    message.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    message.lacquer_color = {0.5f, 0.5f, 0.5f, 1.0f};
    const Vector3 up{0.0f, 0.0f, 1.0f};
    EXPECT_FLOAT_EQ(Brdf(message).record.Evaluate(up, KivAllTerms).colour.r, 1.0f / kPi);
    message.lacquer_thickness = 1.0f;
    const Brdf coated(message);
    // Light and view both run along the normal, so the exponent is 1 / (1 + 1) = 0.5 and the white
    // base is tinted by the square root of 0.5. The check after it leaves the lacquer out of the
    // mask and gets the bare base again.
    EXPECT_NEAR(coated.record.Evaluate(up, KivAllTerms).colour.r, std::sqrt(0.5f) / kPi, 1e-6f);
    EXPECT_FLOAT_EQ(coated.record.Evaluate(up, KivDiffuseTerm).colour.r, 1.0f / kPi);
}

TEST(KivReflectance, SwappingLightAndViewKeepsTheTerms)
{
    std::mt19937 random(7);
    // The polar angles keep away from the normal and from the horizon, where the divisions by a
    // cosine would magnify rounding.
    std::uniform_real_distribution<float> theta(0.05f, 1.45f);
    std::uniform_real_distribution<float> phi(0.0f, 2.0f * kPi);
    const struct {
        bool anisotropic;
        float sigma;
    } cases[] = {{false, 0.0f}, {false, 0.4f}, {false, 1.2f}, {true, 0.7f}};
    for (const auto& c : cases) {
        M::Kiv message;
        message.colour = {0.8f, 0.5f, 0.2f, 1.0f};
        message.specular_color = {1.0f, 1.0f, 1.0f, 1.0f};
        message.lacquer_color = {0.6f, 0.7f, 0.8f, 1.0f};
        message.lacquer_thickness = 0.5f;
        message.roughness = c.sigma;
        message.specular_roughness = 0.4f;
        message.specular_index = 1.5f;
        message.anisotropy_u = 8.0f;
        message.anisotropy_v = c.anisotropic ? 2.0f : 8.0f;
        message.anisotropy_rotation = 0.3f;
        message.fixed_anisotropy_frame = c.anisotropic;
        for (int i = 0; i < 50; ++i) {
            const Vector3 a = Direction(theta(random), phi(random));
            const Vector3 b = Direction(theta(random), phi(random));
            const Brdf fromA(message, a);
            const Brdf fromB(message, b);
            const float diffuseLacquerAB = fromA.record.Evaluate(b, KivDiffuseTerm | KivLacquerTerm).colour.g;
            const float diffuseLacquerBA = fromB.record.Evaluate(a, KivDiffuseTerm | KivLacquerTerm).colour.g;
            EXPECT_NEAR(diffuseLacquerAB, diffuseLacquerBA, 1e-4f * std::max(1.0f, diffuseLacquerAB));
            // The Fresnel weight belongs to the record and depends on its view, so it differs
            // between the two records. Dividing it out leaves the lobe, which must be symmetric.
            // The specular colour is 1 in red, so it does not disturb the ratio.
            const float lobeAB = fromA.record.Evaluate(b, KivSpecularTerm).colour.r / fromA.record.fresnelWeight;
            const float lobeBA = fromB.record.Evaluate(a, KivSpecularTerm).colour.r / fromB.record.fresnelWeight;
            EXPECT_NEAR(lobeAB, lobeBA, 1e-4f * std::max(1.0f, lobeAB)) << c.anisotropic << " " << i;
        }
    }
}

TEST(KivReflectance, SmoothDiffuseConservesItsWeightedColour)
{
    M::Kiv message;
    message.colour = {0.7f, 0.7f, 0.7f, 1.0f};
    message.diffuse_amount = 0.8f;
    for (const float viewTheta : {0.0f, 0.6f, 1.3f}) {
        const Brdf brdf(message, Direction(viewTheta, 0.4f));
        // Midpoint rule over the hemisphere with the cosine weight.
        const int nt = 200;
        const int np = 64;
        double sum = 0.0;
        for (int i = 0; i < nt; ++i) {
            const float t = (static_cast<float>(i) + 0.5f) * (kPi / 2.0f) / nt;
            for (int j = 0; j < np; ++j) {
                const float p = (static_cast<float>(j) + 0.5f) * 2.0f * kPi / np;
                const KivBrdfResult r = brdf.record.Evaluate(Direction(t, p), KivDiffuseTerm);
                // The reflectance is weighted by the cosine and by the patch's solid angle, sin(t)
                // * dt * dp. The sum should approach 0.8 * 0.7 = 0.56 for each view. It is kept in
                // double so that the rounding of 12800 small additions does not pile up.
                sum += r.colour.r * r.cosI * std::sin(t) * (kPi / 2.0f / nt) * (2.0f * kPi / np);
            }
        }
        EXPECT_NEAR(sum, 0.8 * 0.7, 0.8 * 0.7 * 0.005) << viewTheta;
    }
}

} // namespace
