#pragma once
// Material messages. Field names of the layered material are the host material's setting
// names; values the extension derives arrive already transformed.
#include <cstdint>
#include <vector>

#include "interface/Subclassable.h"
#include "interface/commands/FieldBlocks.h"

namespace Orvex::Interface {

namespace Materials {

// Parameters of the layered shader material. The block's tail goes on the wire out of this
// member order: see Fields below.
struct KivParams {
  bool casts_shadows = true;
  Colour colour{0, 0, 0, 1};
  Colour specular_color{0, 0, 0, 1};
  Colour reflection_color{0, 0, 0, 1};
  Colour lacquer_color{1, 1, 1, 1};
  Colour volume_color{1, 1, 1, 1};
  Colour filter_color{1, 1, 1, 1};
  float specular_index = 1.0f;
  float ior = 1.0f;
  bool custom_reflectivity = false;
  float facing_reflectivity = 1.0f;
  float glancing_reflectivity = 1.0f;
  float reflectivity = 1.0f;
  float outer_index = 1.0f;
  float specular_roughness = 0;
  float anisotropy_u = 1.0f;
  float anisotropy_v = 1.0f;
  float reflection_glossiness = 1.0f;
  float roughness = 0;
  float diffuse_amount = 1.0f;
  float gloss_lobe_weight = 0;
  float gloss_lobe_exponent = 1.0f;
  float anisotropy_rotation = 0;
  float lacquer_thickness = 0;
  float reflection_cutoff = 0;
  float refraction_cutoff = 0;
  std::int32_t glossy_samples = 1;
  float volume_range = 100.0f;
  float color_temperature = 4000.0f;
  float luminance = 0;
  bool light_emitting = false;
  bool ambient_occlusion = false;
  std::int32_t ao_number_of_samples = 0;
  float ao_max_distance = -1.0f;
  float ao_factor = 1.0f;
  std::uint8_t reflection_max_raydepth = 255;
  std::uint8_t refraction_max_raydepth = 255;
  bool fixed_anisotropy_frame = false;
  // Exactly 0 marks the material opaque.
  float transparency = 0;
  bool thin_wall = false;
  std::uint8_t flag_b = 0;
  bool visible_in_reflections = false;
};

template <class Io>
void Fields(Io& io, KivParams& p) {
  io(p.casts_shadows, p.colour, p.specular_color, p.reflection_color, p.lacquer_color, p.volume_color,
     p.filter_color, p.specular_index, p.ior, p.custom_reflectivity, p.facing_reflectivity, p.glancing_reflectivity,
     p.reflectivity, p.outer_index, p.specular_roughness, p.anisotropy_u, p.anisotropy_v, p.reflection_glossiness,
     p.roughness, p.diffuse_amount, p.gloss_lobe_weight, p.gloss_lobe_exponent, p.anisotropy_rotation,
     p.lacquer_thickness, p.reflection_cutoff, p.refraction_cutoff, p.glossy_samples, p.volume_range,
     p.color_temperature, p.luminance);
  io(p.light_emitting, p.ao_max_distance, p.ao_factor, p.ambient_occlusion, p.reflection_max_raydepth,
     p.refraction_max_raydepth, p.ao_number_of_samples, p.fixed_anisotropy_frame, p.transparency, p.thin_wall,
     p.flag_b, p.visible_in_reflections);
}

class Kiv : public AddressableSubclass<Kiv>, public KivParams {};

template <class Io>
void Fields(Io& io, Kiv& m) {
  io(m.address, static_cast<KivParams&>(m));
}

// Selects a sub-material by the number a geometry asks for.
class MultiSub : public AddressableSubclass<MultiSub> {
 public:
  std::vector<std::uint32_t> subMaterials;
};

template <class Io>
void Fields(Io& io, MultiSub& m) {
  io(m.address, m.subMaterials);
}

class DoubleSided : public AddressableSubclass<DoubleSided> {
 public:
  std::uint32_t frontMaterial = 0;
  std::uint32_t backMaterial = 0;
};

template <class Io>
void Fields(Io& io, DoubleSided& m) {
  io(m.address, m.frontMaterial, m.backMaterial);
}

class Matte : public AddressableSubclass<Matte> {
 public:
  Matte() = default;
  explicit Matte(const Colour& colour_) : colour(colour_) {}

  Colour colour;
};

template <class Io>
void Fields(Io& io, Matte& m) {
  io(m.address, m.colour);
}

// An invisible shadow catcher: the background seen through it, darkened where light is blocked.
class MatteShadow : public AddressableSubclass<MatteShadow> {
 public:
  bool opaqueAlpha = true;
  bool receiveShadows = true;
  bool shadowAlpha = true;
  float shadowTransparency = 0;
  Colour shadowColour{0, 0, 0, 1};
  bool matteFlag1 = true;
  bool matteFlag2 = false;
  bool matteFlag3 = false;
};

template <class Io>
void Fields(Io& io, MatteShadow& m) {
  io(m.address, m.opaqueAlpha, m.receiveShadows, m.shadowAlpha, m.shadowTransparency, m.shadowColour, m.matteFlag1,
     m.matteFlag2, m.matteFlag3);
}

// The occlusion-only material of the chalk render mode.
class Chalk : public AddressableSubclass<Chalk> {
 public:
  Colour colour{0, 0, 0, 1};
  std::uint16_t aoSamples = 0;
  float aoMaxDistance = 0;
  float aoFactor = 0;
};

template <class Io>
void Fields(Io& io, Chalk& m) {
  io(m.address, m.colour, m.aoSamples, m.aoMaxDistance, m.aoFactor);
}

}  // namespace Materials

// Replaces the scene's materials by one; address 0 removes the override.
class MaterialOverride : public Subclass<MaterialOverride> {
 public:
  std::int32_t material = -1;
  // Also replace materials that refuse overrides.
  bool overrideAll = true;
};

template <class Io>
void Fields(Io& io, MaterialOverride& m) {
  io(m.material, m.overrideAll);
}

}  // namespace Orvex::Interface
