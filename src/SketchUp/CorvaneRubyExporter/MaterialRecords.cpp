/*
 * Builds the material record and its texture and noise maps as shared objects filled with plain
 * values. MakeKivMaterialFromParams translates a whole MaterialDescription, converting units and
 * limiting values that would divide by zero or lose their meaning in a byte. The texture variants
 * all start from MakeTexture2D and then change its colour source, curves or outside colour. Map
 * builders store the given id as the address but bind nothing to a slot; that is left to the
 * caller.
 */
#include "CorvaneRubyExporter/MaterialRecords.h"

#include <utility>

namespace Orvex {
namespace {

namespace Interface = Orvex::Interface;

Interface::Colour Wire(const Colour& c) { return {c.r, c.g, c.b, c.a}; }

// At most 0.99999, also for NaN, so that 1 - x never reaches 0.
float BelowOne(float x) { return x <= 0.99999f ? x : 0.99999f; }

// The wire's byte: a depth above 255 keeps the deepest limit it can say, since its low bits
// could read as 0, which means no limit. Lower values keep their low 8 bits.
std::uint8_t RayDepthByte(std::int32_t depth) { return static_cast<std::uint8_t>(depth > 255 ? 255 : depth & 0xFF); }

}  // namespace

// Fields not set here keep the record type's own defaults.
std::shared_ptr<Interface::Materials::Kiv> MakeKivMaterial(std::int32_t address) {
  auto m = std::make_shared<Interface::Materials::Kiv>();
  m->address = address;
  m->colour = {1, 1, 1, 1};
  m->reflection_color = {1, 1, 1, 1};
  m->specular_index = 1.0f;
  m->ior = 1.0f;
  m->specular_roughness = 0.1f;
  m->reflectivity = 0;
  m->reflection_glossiness = 0;
  m->glossy_samples = 1;
  m->transparency = 0;
  return m;
}

std::shared_ptr<Interface::Materials::Kiv> MakeKivMaterialFromParams(const MaterialDescription& d) {
  auto m = std::make_shared<Interface::Materials::Kiv>();
  // Reinterprets the unsigned id as signed, so ids above 0x7FFFFFFF turn negative.
  m->address = static_cast<std::int32_t>(d.itemId);
  m->casts_shadows = d.castsShadows != 0;
  m->colour = Wire(d.colour);
  m->specular_color = Wire(d.specularColour);
  m->reflection_color = Wire(d.reflectionColour);
  m->lacquer_color = Wire(d.lacquerColour);
  // Already multiplied by a positive volumeRange in MaterialDescriptionFromRuby, so it must not be
  // scaled again here.
  m->volume_color = Wire(d.volumeColour);
  m->filter_color = Wire(d.filterColour);
  m->specular_index = d.specularIndex;
  m->ior = d.ior;
  m->custom_reflectivity = d.customReflectivity != 0;
  m->facing_reflectivity = d.facingReflectivity;
  m->glancing_reflectivity = d.glancingReflectivity;
  m->reflectivity = d.reflectivity;
  // Glossiness is turned round into roughness: 0.8 gives 0.2, and 1 or more gives about 0.00001
  // instead of 0.
  m->specular_roughness = 1.0f - BelowOne(d.specularGlossiness);
  const float anisotropy = BelowOne(d.anisotropyAmount);
  // The two values move apart around 5: an amount of 0 gives 5 and 5, an amount of 0.5 gives 10
  // and 2.5. BelowOne keeps the divisor above zero; at its limit u is roughly 500000.
  m->anisotropy_u = 5.0f / (1.0f - anisotropy);
  m->anisotropy_v = (1.0f - anisotropy) * 5.0f;
  m->reflection_glossiness = d.reflectionGlossiness;
  m->roughness = d.roughness;
  // Degrees to radians, the last factor being 1/180: 90 becomes about 1.5708.
  m->anisotropy_rotation = d.anisotropyRotation * 3.1415927f * 0.0055555557f;
  m->lacquer_thickness = d.lacquerThickness;
  m->reflection_cutoff = d.reflectionCutoff;
  m->refraction_cutoff = d.refractionCutoff;
  m->glossy_samples = d.glossySamples;
  m->volume_range = d.volumeRange;
  m->color_temperature = d.colourTemperature;
  m->luminance = d.luminance;
  m->light_emitting = d.lightEmitting != 0;
  m->ao_max_distance = d.aoMaxDistance;
  m->ao_factor = d.aoFactor;
  m->ambient_occlusion = d.ambientOcclusion != 0;
  // A depth of 8 stays 8 and 300 becomes 255; -1 also becomes 255, from its low 8 bits.
  m->reflection_max_raydepth = RayDepthByte(d.reflectionMaxRayDepth);
  m->refraction_max_raydepth = RayDepthByte(d.refractionMaxRayDepth);
  // The sample count is sent as 0 while ambient occlusion is off, whatever the description holds.
  m->ao_number_of_samples = d.ambientOcclusion != 0 ? d.aoSamples : 0;
  // Derived from opacity alone, so 0.7 gives about 0.3; d.transparency is not read in this
  // function.
  m->transparency = 1.0f - d.opacity;
  m->thin_wall = d.thinWall != 0;
  m->visible_in_reflections = d.visibleInReflections != 0;
  return m;
}

// Takes the name by value because it lowers the letters in place. Just A to Z are folded, which is
// enough to compare with ".jpg".
bool TextureMayHaveAlpha(std::wstring fileName) {
  for (wchar_t& unit : fileName)
    if (unit >= L'A' && unit <= L'Z') unit = static_cast<wchar_t>(unit - L'A' + L'a');
  // Only the first ".jpg" counts: "a.jpg.jpg" may have alpha.
  const std::size_t found = fileName.find(L".jpg");
  // "Wood.JPG" has the match at 4, and 4 + 4 is its length, so the answer is false. "wood.jpeg"
  // has no match and "a.jpg.png" has one that is not at the end, so both give true.
  return !(found != std::wstring::npos && found + 4 == fileName.size());
}

// The common base of the texture builders here; what it sets holds for them too unless they
// overwrite it afterwards.
std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2D(std::wstring fileName, TextureScale scale, bool backChannel,
                                                          bool projected, std::int32_t mapId) {
  auto map = std::make_shared<Interface::Maps::Texture2D>();
  map->address = mapId;
  map->fileName = std::move(fileName);
  Interface::MapCommon& common = map->mapCommon;
  common.channel = backChannel ? 1 : 0;
  common.transformAboutOrigin = 1;
  common.uvwScale = {scale.u, scale.v, 1.0f};
  common.tileU = 1;
  common.tileV = 1;
  common.blur = 0.5f;
  // Otherwise the coordinate source stays at the record's default.
  if (projected) common.coordinateSource = 3;
  // Opaque texels: alpha 1, colour not weighted by the texel's alpha.
  map->alphaSource = 2;
  return map;
}

std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2DTransparency(std::wstring fileName, TextureScale scale,
                                                                      bool backChannel, float offset,
                                                                      std::int32_t mapId) {
  auto map = MakeTexture2D(std::move(fileName), scale, backChannel, false, mapId);
  // A colour of 0.9 with an offset of 0.3 would reach 1.2, which the clamp holds at 1. At full
  // opacity the offset is 0 and the texture's values stay as they are.
  map->curves.rgbOffset = offset;
  map->curves.clamp = true;
  return map;
}

std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2DCutout(std::wstring fileName, TextureScale scale,
                                                                bool backChannel, float offset, std::int32_t mapId,
                                                                bool fromTransparencyMap) {
  auto map = MakeTexture2D(std::move(fileName), scale, backChannel, false, mapId);
  if (fromTransparencyMap) {
    map->curves.rgbOffset = offset;
  } else {
    // The diffuse texture's alpha, inverted.
    map->rgbSource = 1;
    map->alphaSource = 2;
    map->curves.invert = true;
    // Negated because the mask is lowered here: a texel with alpha 0 inverts to 1, and an offset
    // of 0.3 brings it to 0.7. An opaque texel would fall to -0.3 and is clamped to 0.
    map->curves.rgbOffset = -offset;
  }
  map->curves.clamp = true;
  return map;
}

std::shared_ptr<Interface::Maps::Texture2D> MakeTexture2DVariant(std::wstring fileName, TextureScale scale,
                                                                 bool backChannel, std::int32_t mapId) {
  auto map = MakeTexture2D(std::move(fileName), scale, backChannel, false, mapId);
  // Takes the colour from alpha as the cutout does, but without inverting it and without switching
  // the clamp on.
  map->rgbSource = 1;
  map->curves.rgbOffset = 0.1f;
  map->outsideColour = {1, 1, 1, 1};
  return map;
}

// The record carries no strength; ExportBumpMaps passes that separately when it binds the noise to
// the bump slot.
std::shared_ptr<Interface::Maps::Noise> MakeBumpNoise(bool backChannel, float size, std::int32_t kind,
                                                      std::int32_t mapId) {
  auto noise = std::make_shared<Interface::Maps::Noise>();
  noise->address = mapId;
  noise->mapCommon.channel = backChannel ? 1 : 0;
  noise->mapCommon.blur = 0.5f;
  // Black to white, so the noise spans the full range and the bound amount alone sets the height.
  noise->colour1 = {0, 0, 0, 1};
  noise->colour2 = {1, 1, 1, 1};
  noise->size = size;
  noise->noiseKind = kind;
  return noise;
}

}  // namespace Orvex
