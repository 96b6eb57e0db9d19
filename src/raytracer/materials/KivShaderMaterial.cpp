/*
 * Copies a scene message into a parameter block, then answers shading queries by mixing those
 * parameters with the colours of maps in numbered slots. A caller can ask for one slot at a time,
 * or fill a table of all slots at a point once and read it through the two table functions, which
 * treat alpha differently from the single-slot getters. Edits arrive as a second instance whose
 * values are swapped in one by one, with a count of the differences deciding what is reported. The
 * opacity flag is cached from the parameters, so code that changes them must recompute it.
 */
#include "materials/KivShaderMaterial.h"

#include "foundation/Blackbody.h"
#include "foundation/Ray.h"
#include "materials/MaterialSample.h"
#include "scene/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Orvex {

namespace {

// In float arithmetic three times this value rounds to exactly 1, so a white map averages to 1.
constexpr float kThird = 0.33333334f;

Colour ToColour(const Interface::Colour& c) { return {c.r, c.g, c.b, c.a}; }

// Saturates at both ends: -3 becomes 0 and 70000 becomes 65535, where a plain cast would wrap
// 70000 to 4464.
std::uint16_t ClampToUint16(std::int32_t v)
{
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, std::numeric_limits<std::uint16_t>::max()));
}

KivParameters ParametersOf(const Interface::Materials::Kiv& m)
{
    KivParameters p{};
    p.castsShadows = m.casts_shadows;
    p.colour = ToColour(m.colour);
    p.specularColour = ToColour(m.specular_color);
    p.reflectionColour = ToColour(m.reflection_color);
    p.lacquerColour = ToColour(m.lacquer_color);
    p.absorptionColour = ToColour(m.volume_color);
    p.filterColour = ToColour(m.filter_color);
    p.luminance = m.luminance;
    p.colourTemperature = m.color_temperature;
    p.lightEmitting = m.light_emitting;
    p.specularIndex = m.specular_index;
    p.ior = m.ior;
    p.customReflectivity = m.custom_reflectivity;
    p.facingReflectivity = m.facing_reflectivity;
    p.glancingReflectivity = m.glancing_reflectivity;
    p.reflectivity = m.reflectivity;
    p.outsideIor = m.outer_index;
    p.lacquerThickness = m.lacquer_thickness;
    p.reflectionGlossiness = m.reflection_glossiness;
    p.specularRoughness = m.specular_roughness;
    p.specularExponentU = m.anisotropy_u;
    p.specularExponentV = m.anisotropy_v;
    p.anisotropyRotation = m.anisotropy_rotation;
    p.roughness = m.roughness;
    p.phongWeight = m.gloss_lobe_weight;
    p.phongExponent = m.gloss_lobe_exponent;
    p.diffuseWeight = m.diffuse_amount;
    p.glossySamples = m.glossy_samples;
    p.volumeRange = m.volume_range;
    // No message field feeds this. At 1 it lies above the 0.5 threshold in IsCutOut, so a material
    // without a mask map stays whole.
    p.cutoutDefault = 1.0f;
    p.reflectionMaxRayDepth = m.reflection_max_raydepth;
    p.refractionMaxRayDepth = m.refraction_max_raydepth;
    p.transparency = m.transparency;
    p.anisotropic = m.fixed_anisotropy_frame;
    p.thinWall = m.thin_wall;
    p.visibleInReflections = m.visible_in_reflections;
    return p;
}

// Swaps when the two differ (a NaN never does); true when they did.
template <class T>
bool Exchange(T& a, T& b)
{
    if (!(a < b || b < a))
        return false;
    std::swap(a, b);
    return true;
}

// All four channels are compared, alpha included. Unlike the scalar version, a NaN channel counts
// as a difference, so such colours are swapped and reported on each call.
bool Exchange(Colour& a, Colour& b)
{
    if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
        return false;
    std::swap(a, b);
    return true;
}

// The (r, g, b, a) blend of a colour map over a fallback, alpha the map's.
Colour Blend(const Colour& c, float a, float w, const Colour& d)
{
    // The map colour is taken as premultiplied: c is added unscaled and only the fallback is
    // dimmed by 1 - a. With d.r = 0.8, c.r = 0.3, a = 0.5 and w = 0.5, red is 0.4 + (0.3 + 0.4) *
    // 0.5 = 0.75.
    return {d.r * (1.0f - w) + (c.r + d.r * (1.0f - a)) * w, d.g * (1.0f - w) + (c.g + d.g * (1.0f - a)) * w,
            d.b * (1.0f - w) + (c.b + d.b * (1.0f - a)) * w, a};
}

} // namespace

// Alpha scales the map's average but does not let more of the fallback through. A grey of 0.6 with
// alpha 0.5, amount 0.5 and fallback 0.2 gives 0.15 + 0.1 = 0.25; GetScalarParameter, which
// ignores alpha, gives 0.4 for the same input.
float MapTableScalar(const KivMapTable& table, std::uint32_t slot, float fallback)
{
    const KivMapEntry& e = table[slot];
    return (e.r + e.g + e.b) * e.a * kThird * e.w + (1.0f - e.w) * fallback;
}

Colour MapTableColour(const KivMapTable& table, std::uint32_t slot, const Colour& fallback)
{
    const KivMapEntry& e = table[slot];
    Colour out = Blend({e.r, e.g, e.b, e.a}, e.a, e.w, fallback);
    // Blend leaves the map's alpha in the result, so the fallback's is put back here.
    out.a = fallback.a;
    return out;
}

const std::array<SceneChangeInvalidation, kKivSlotCount>& InitKivMapSlotTable()
{
    // A function-local static is built on the first call, so other static initialisers can use the
    // table whatever order they run in.
    static const std::array<SceneChangeInvalidation, kKivSlotCount> table = [] {
        std::array<SceneChangeInvalidation, kKivSlotCount> t{};
        t.fill(SceneChangeInvalidation::SceneChanged);
        return t;
    }();
    return table;
}

namespace {
// Filled before any scene arrives.
[[maybe_unused]] const auto& kSlotTableAtStartUp = InitKivMapSlotTable();
} // namespace

// A byte of 5 gives 5. A byte of 200 gives 7 when the render settings' depth is 8, and 255 when
// that depth is 400.
std::uint32_t KivDepthLimit(std::uint8_t byte)
{
    if (byte < 128)
        return byte;
    const std::uint32_t depth = static_cast<std::uint32_t>(GetRenderSettings().GetRayDepth()) - 1u;
    return std::min<std::uint32_t>(depth, 255u);
}

// p_ is declared before opaque_ and so is initialised first, which ComputeOpaque relies on because
// it reads p_. Keep that order in the class.
KIVShaderMaterial::KIVShaderMaterial(const Interface::Materials::Kiv& message)
    : OccludedMaterial(OcclusionSettings(ClampToUint16(message.ao_number_of_samples), message.ao_max_distance,
                                         message.ao_factor, message.ambient_occlusion)),
      p_(ParametersOf(message)),
      opaque_(ComputeOpaque())
{
}

bool KIVShaderMaterial::IsOpaque(const Intersectable&) const
{
    const MapSlot cutout = GetMap(KivSlot::Cutout);
    // Stricter than the cached opaque_ flag, which looks at the transparency parameter alone. A
    // transparency map counts by its mere presence, whatever its amount, and a material that casts
    // no shadows is never reported opaque.
    return p_.castsShadows && !HasMap(KivSlot::Transparency) && p_.transparency <= 0.0f && !cutout.IsUsable();
}

Colour KIVShaderMaterial::GetEmission(const ShadingContext& context) const
{
    const float intensity = GetScalarParameter(KivSlot::Luminance, p_.luminance, context);
    // Written as a negated comparison so that a NaN intensity also ends here, as black with alpha
    // 1.
    if (!(intensity > 0.0f))
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const Colour tint = GetColourParameter(KivSlot::FilterColour, p_.filterColour, context);
    Colour c = BlackbodyColour(p_.colourTemperature, intensity * 1.17f);
    c.r *= tint.r;
    c.g *= tint.g;
    c.b *= tint.b;
    return c;
}

// Values are exchanged, not copied, so the incoming node ends up holding the old ones. Each new
// parameter needs a line here, or an edit to it would neither take effect nor be reported.
SceneChangeInvalidation KIVShaderMaterial::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<KIVShaderMaterial*>(&incoming);
    if (other == nullptr)
        return HandOverTo(incoming);
    KivParameters& a = p_;
    KivParameters& b = other->p_;
    int changes = occlusion_.Exchange(other->occlusion_);
    changes += Exchange(a.colour, b.colour);
    changes += Exchange(a.roughness, b.roughness);
    changes += Exchange(a.specularColour, b.specularColour);
    changes += Exchange(a.reflectionColour, b.reflectionColour);
    changes += Exchange(a.reflectionGlossiness, b.reflectionGlossiness);
    changes += Exchange(a.lacquerColour, b.lacquerColour);
    changes += Exchange(a.lacquerThickness, b.lacquerThickness);
    changes += Exchange(a.transparency, b.transparency);
    changes += Exchange(a.absorptionColour, b.absorptionColour);
    changes += Exchange(a.filterColour, b.filterColour);
    changes += Exchange(a.luminance, b.luminance);
    changes += Exchange(a.castsShadows, b.castsShadows);
    changes += Exchange(a.specularIndex, b.specularIndex);
    changes += Exchange(a.ior, b.ior);
    changes += Exchange(a.customReflectivity, b.customReflectivity);
    changes += Exchange(a.facingReflectivity, b.facingReflectivity);
    changes += Exchange(a.glancingReflectivity, b.glancingReflectivity);
    changes += Exchange(a.reflectivity, b.reflectivity);
    changes += Exchange(a.outsideIor, b.outsideIor);
    changes += Exchange(a.specularRoughness, b.specularRoughness);
    changes += Exchange(a.specularExponentU, b.specularExponentU);
    changes += Exchange(a.specularExponentV, b.specularExponentV);
    changes += Exchange(a.anisotropyRotation, b.anisotropyRotation);
    changes += Exchange(a.phongWeight, b.phongWeight);
    changes += Exchange(a.phongExponent, b.phongExponent);
    changes += Exchange(a.diffuseWeight, b.diffuseWeight);
    changes += Exchange(a.colourTemperature, b.colourTemperature);
    changes += Exchange(a.lightEmitting, b.lightEmitting);
    // The count only matters where glossy rays are traced.
    const bool glossy = a.reflectionGlossiness < 1.0f || HasActiveMap(KivSlot::ReflectionGlossiness);
    // The exchange must stay on the left of the &&, so the new count is stored even when it is not
    // reported. By now reflectionGlossiness has been swapped, so the test sees the new value.
    if (Exchange(a.glossySamples, b.glossySamples) && glossy)
        ++changes;
    changes += Exchange(a.volumeRange, b.volumeRange);
    changes += Exchange(a.cutoutDefault, b.cutoutDefault);
    changes += Exchange(a.reflectionMaxRayDepth, b.reflectionMaxRayDepth);
    changes += Exchange(a.refractionMaxRayDepth, b.refractionMaxRayDepth);
    changes += Exchange(a.anisotropic, b.anisotropic);
    changes += Exchange(a.thinWall, b.thinWall);
    changes += Exchange(a.visibleInReflections, b.visibleInReflections);
    // Both sides had their parameters swapped, so both cached flags are refreshed.
    opaque_ = ComputeOpaque();
    other->opaque_ = other->ComputeOpaque();
    return changes != 0 ? SceneChangeInvalidation::SceneChanged : SceneChangeInvalidation{};
}

SceneChangeInvalidation KIVShaderMaterial::MapChanged(std::uint32_t slot)
{
    opaque_ = ComputeOpaque();
    // The checked access throws std::out_of_range for a slot at or beyond the slot count.
    return InitKivMapSlotTable().at(slot);
}

float KIVShaderMaterial::GetScalarParameter(std::uint32_t slot, float fallback, const ShadingContext& context) const
{
    const MapSlot s = GetMap(slot);
    if (!s.IsUsable())
        return fallback;
    const Colour c = s.map->GetColour(context);
    return (c.r + c.g + c.b) * kThird * s.amount + (1.0f - s.amount) * fallback;
}

Colour KIVShaderMaterial::GetColourParameter(std::uint32_t slot, const Colour& fallback,
                                             const ShadingContext& context) const
{
    const MapSlot s = GetMap(slot);
    if (!s.IsUsable())
        return fallback;
    const Colour c = s.map->GetColour(context);
    // With a usable map the result carries the map's clamped alpha; without one, the early return
    // keeps the fallback's. Callers that need a fixed alpha must set it themselves.
    return Blend(c, std::clamp(c.a, 0.0f, 1.0f), s.amount, fallback);
}

KivMapTable KIVShaderMaterial::EvaluateMapTable(const ShadingContext& context) const
{
    KivMapTable table;
    for (std::uint32_t i = 0; i < kKivSlotCount; ++i) {
        const MapSlot s = GetMap(i);
        // Maps that cannot contribute are not evaluated, which saves their lookup. An entry with
        // weight 0 makes both table functions return the fallback's values.
        if (s.map == nullptr || s.amount == 0.0f) {
            table[i] = {0.0f, 0.0f, 0.0f, 0.0f, s.EffectiveAmount()};
            continue;
        }
        const Colour c = s.map->GetColour(context);
        table[i] = {c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f), s.amount};
    }
    return table;
}

std::uint32_t KIVShaderMaterial::ReflectionDepthLimit() const { return KivDepthLimit(p_.reflectionMaxRayDepth); }

std::uint32_t KIVShaderMaterial::RefractionDepthLimit() const { return KivDepthLimit(p_.refractionMaxRayDepth); }

Colour VolumeTransmittance(const Colour& c, float distance)
{
    // The zero test is needed because 0 times an infinite distance is NaN, and so would be the
    // exponential. A coefficient of 1 over a distance of 100 gives exp(-2.54), about 0.079, while
    // a positive one over an infinite distance gives 0.
    const auto channel = [distance](float k) { return k == 0.0f ? 1.0f : std::exp(-k * distance * 0.0254f); };
    return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

Colour KIVShaderMaterial::GetAbsorption(const MaterialSample& sample, float distance) const
{
    const MaterialShadingContext context(sample);
    const Colour c = GetColourParameter(KivSlot::AbsorptionColour, p_.absorptionColour, context);
    // The range acts only as a switch: its size does not scale the result. A thin wall skips the
    // range lookup, and in the tint case the distance plays no part.
    if (!p_.thinWall && GetScalarParameter(KivSlot::VolumeRange, p_.volumeRange, context) > 0.0f)
        return VolumeTransmittance(c, distance);
    return c;
}

// With a map present, the hit object and primitive are dereferenced, so the ray must already have
// a hit. The slot's amount is not consulted: a colour of (0.6, 0.6, 0.2) averages about 0.47 and
// is cut, while an average of 0.5 or more stays.
bool KIVShaderMaterial::IsCutOut(const Ray& ray) const
{
    const MapSlot s = GetMap(KivSlot::Cutout);
    if (s.map == nullptr)
        return p_.cutoutDefault < 0.5f;
    const MaterialShadingContext context(*ray.hitObject, *ray.hitPrimitive, ray.surfaceParameter);
    const Colour c = s.map->GetColour(context);
    return (c.r + c.g + c.b) * kThird < 0.5f;
}

} // namespace Orvex
