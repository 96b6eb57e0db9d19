#pragma once
// The layered surface material: a rough diffuse base with a glossy layer and a lacquer coat, a
// mirror or glossy reflection, transparency with refraction and volume absorption, black-body
// luminance and a cut-out mask. Every parameter may be driven by the map in its numbered slot.
#include "interface/commands/MaterialMessages.h"
#include "maps/MapHolder.h"
#include "materials/Material.h"

#include <array>
#include <cstdint>

namespace Orvex {

class EyeRay;
class MaterialSample;
class Ray;

// Slot i modulates parameter i.
namespace KivSlot {
enum : std::uint32_t {
    Colour = 0,
    SpecularColour = 1,
    ReflectionColour = 2,
    LacquerColour = 3,
    AbsorptionColour = 6,
    FilterColour = 7,
    SpecularIndex = 8,
    Ior = 9,
    OutsideIor = 10,
    LacquerThickness = 11,
    SpecularRoughness = 12,
    ReflectionGlossiness = 13,
    SpecularExponentU = 14,
    SpecularExponentV = 15,
    AnisotropyRotation = 16,
    Roughness = 17,
    PhongWeight = 18,
    PhongExponent = 19,
    DiffuseWeight = 20,
    VolumeRange = 21,
    Transparency = 22,
    Environment = 23,
    Cutout = 24,
    Bump = 25,
    ReflectiveBump = 26,
    Luminance = 27,
};
} // namespace KivSlot

inline constexpr std::uint32_t kKivSlotCount = MapSlotCount<Interface::Materials::Kiv>::value;

// One slot at a shading point: the map's colour (alpha clamped to [0, 1]) and the amount.
struct KivMapEntry {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    float w = 0.0f;
};
using KivMapTable = std::array<KivMapEntry, kKivSlotCount>;

// The table's alpha weighs in, and any amount other than 0 counts.
float MapTableScalar(const KivMapTable& table, std::uint32_t slot, float fallback);
// Alpha is the fallback's.
Colour MapTableColour(const KivMapTable& table, std::uint32_t slot, const Colour& fallback);

// What every slot invalidates; SceneChanged throughout.
const std::array<SceneChangeInvalidation, kKivSlotCount>& InitKivMapSlotTable();

struct KivParameters {
    bool castsShadows;
    Colour colour;
    Colour specularColour;
    Colour reflectionColour;
    Colour lacquerColour;
    Colour absorptionColour;
    Colour filterColour;
    float luminance;
    float colourTemperature;
    bool lightEmitting;
    float specularIndex;
    float ior;
    bool customReflectivity;
    float facingReflectivity;
    float glancingReflectivity;
    float reflectivity;
    float outsideIor;
    float lacquerThickness;
    float reflectionGlossiness;
    float specularRoughness;
    float specularExponentU;
    float specularExponentV;
    float anisotropyRotation;
    float roughness;
    float phongWeight;
    float phongExponent;
    float diffuseWeight;
    std::int32_t glossySamples;
    float volumeRange;
    float cutoutDefault;
    std::uint8_t reflectionMaxRayDepth;
    std::uint8_t refractionMaxRayDepth;
    float transparency;
    bool anisotropic;
    bool thinWall;
    bool visibleInReflections;
};

class KIVShaderMaterial final : public Material,
                                public MapHolderImpl<Interface::Materials::Kiv>,
                                public LitMaterial,
                                public OccludedMaterial,
                                public ShadowMaterial {
public:
    explicit KIVShaderMaterial(const Interface::Materials::Kiv& message);

    Orvex::Sample* CreateSample(TraceContext& context) const override;
    bool AllowsOverride() const override { return opaque_; }
    bool DependsOnOcclusionAmount() const override { return !occlusion_.UseOwn; }
    bool DependsOnOcclusionSettings() const override { return !occlusion_.UseOwn; }
    bool IsOpaque(const Intersectable& hit) const override;
    // The parameter itself; maps are not consulted.
    float GetTransparency(const Intersectable&) const override { return p_.transparency; }
    Colour GetEmission(const ShadingContext& context) const override;
    bool IsLightEmitting() const override { return p_.lightEmitting; }

    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    SceneChangeInvalidation MapChanged(std::uint32_t slot) override;

    // The slot's map blended over the fallback by the slot's amount; the map's alpha is not used.
    float GetScalarParameter(std::uint32_t slot, float fallback, const ShadingContext& context) const;
    Colour GetColourParameter(std::uint32_t slot, const Colour& fallback, const ShadingContext& context) const;
    // Every slot at the point, also those nothing reads.
    KivMapTable EvaluateMapTable(const ShadingContext& context) const;

    // A slot holding a map whose amount is not 0.
    bool HasActiveMap(std::uint32_t slot) const { return GetMap(slot).EffectiveAmount() != 0.0f; }
    bool HasMap(std::uint32_t slot) const { return GetMap(slot).map != nullptr; }
    // Any transparency at all: below full clarity, or a transparency map that may lower it.
    bool HasLitBase() const { return p_.transparency < 1.0f || HasActiveMap(KivSlot::Transparency); }
    // The byte limits: 128 and above stand for the render settings' depth minus 1.
    std::uint32_t ReflectionDepthLimit() const;
    std::uint32_t RefractionDepthLimit() const;
    bool IsCutOut(const Ray& ray) const;
    // What the body lets through over a distance from the sample's point: the absorption
    // colour's transmittance with volume absorption, else that colour as a tint.
    Colour GetAbsorption(const MaterialSample& sample, float distance) const;

    const KivParameters& Parameters() const { return p_; }

private:
    bool ComputeOpaque() const { return p_.transparency == 0.0f; }

    KivParameters p_;
    bool opaque_;
};

// A depth byte as a limit: below 128 the value, else the render settings' ray depth minus 1,
// and never above 255, so a ray of byte depth never outgrows it.
std::uint32_t KivDepthLimit(std::uint8_t byte);

// exp(-c × distance × 0.0254) per channel (inches to metres), alpha c's; a zero coefficient
// transmits fully over any distance, also an infinite one.
Colour VolumeTransmittance(const Colour& coefficients, float distance);

} // namespace Orvex
