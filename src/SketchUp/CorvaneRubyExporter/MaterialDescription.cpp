/*
 * Copies one material's settings out of Ruby instance variables into a MaterialDescription. Flags,
 * numbers and colours are converted as they are read, while texts are only checked and queued in
 * PendingTexts as raw VALUEs. The split matters because a Ruby raise leaves by longjmp and runs no
 * C++ destructors, so no string may own heap memory until the last read that can raise has passed.
 * Convert then fills the queued fields in one pass and resolves the scripts' word for the diffuse
 * texture.
 */
#include "CorvaneRubyExporter/MaterialDescription.h"

#include <array>
#include <cstddef>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExtension/RubyStrings.h"

namespace Orvex {
namespace {

// The scripts' word for "the material's own diffuse texture".
constexpr wchar_t UseDiffuseMap[] = L"useDiffuseMap";

// The texts of a description, checked to be Strings where they are read and made wide only
// once every conversion that may raise is behind.
class PendingTexts {
 public:
  // Keeps the address of `field`, so the description must stay in place until Convert has run. The
  // VALUE waits inside this object on the machine stack, where Ruby's collector finds it and keeps
  // the String alive.
  void Add(std::wstring& field, VALUE object, const char* name, bool diffuseSubstitution = false) {
    VALUE value = InstanceVariable(object, name);
    CorvaneRubyExtension::RequireString(value);
    texts_.at(count_++) = {&field, value, diffuseSubstitution};
  }

  // Works in the order of the Add calls. A substitution reads d.diffuseFileName and d.diffuseMap,
  // so both must be queued ahead of the texts that ask for it.
  void Convert(MaterialDescription& d) {
    for (std::size_t i = 0; i < count_; ++i) {
      Text& text = texts_[i];
      *text.field = CorvaneRubyExtension::Utf8ToWide(CorvaneRubyExtension::StringBytes(text.value));
      // With the instance texture "wood.png", a bump map of "useDiffuseMap" becomes "wood.png";
      // without an instance texture it takes diffuseMap, which may be empty too.
      if (text.diffuseSubstitution && *text.field == UseDiffuseMap)
        *text.field = !d.diffuseFileName.empty() ? d.diffuseFileName : d.diffuseMap;
    }
  }

 private:
  struct Text {
    std::wstring* field = nullptr;
    VALUE value = Qnil;
    bool diffuseSubstitution = false;
  };

  // Filled exactly by one instance text and fourteen map names; at() in Add throws on a sixteenth.
  std::array<Text, 15> texts_{};
  std::size_t count_ = 0;
};

// Only Ruby's true object counts: the Integer 1 gives 0.
std::uint8_t TrueTest(VALUE value) { return value == Qtrue ? 1 : 0; }
// Ruby truthiness: everything but nil and false gives 1, so the Integer 0 does too.
std::uint8_t PresentTest(VALUE value) { return RTEST(value) ? 1 : 0; }
// For settings held as numbers: 1 gives 1, while 0, 2 and -1 give 0.
std::uint8_t OneTest(VALUE value) { return RubySigned(value) == 1 ? 1 : 0; }

}  // namespace

MaterialDescription MaterialDescriptionFromRuby(VALUE instance, VALUE params) {
  MaterialDescription d;
  PendingTexts texts;
  const auto value = [params](const char* name) { return InstanceVariable(params, name); };
  const auto number = [&](const char* name) { return RubyFloat(value(name)); };
  const auto colour = [&](const char* name) { return ColourFromRuby(value(name)); };

  if (NIL_P(instance)) {
    d.isBackFace = 0;
    d.itemId = 1;
  } else {
    // Skipped for a nil instance, which leaves diffuseFileName empty and sends substitutions to
    // diffuseMap.
    texts.Add(d.diffuseFileName, instance, "@diffuseFileName");
    d.isBackFace = TrueTest(InstanceVariable(instance, "@isBackFace"));
    d.itemId = RubyUnsigned(InstanceVariable(instance, "@itemID"));
  }

  d.colour = colour("@colour");
  d.opacity = number("@opacity");
  d.castsShadows = PresentTest(value("@casts_shadows"));
  d.roughness = number("@roughness");
  d.bumpAmount = number("@bump_amount");
  d.specularColour = colour("@specular_color");
  d.specularIndex = number("@specular_index");
  d.specularGlossiness = number("@specular_glossiness");
  d.reflectionColour = colour("@reflection_color");
  d.reflectivity = number("@reflectivity");
  d.reflectionGlossiness = number("@reflection_glossiness");
  d.glossySamples = RubySigned(value("@glossy_samples"));
  d.reflectiveBump = number("@reflective_bump");
  d.customReflectivity = OneTest(value("@custom_reflectivity"));
  d.facingReflectivity = number("@facing_reflectivity");
  d.glancingReflectivity = number("@glancing_reflectivity");
  d.anisotropyAmount = number("@anisotropy_amount");
  d.anisotropyRotation = number("@anisotropy_rotation");
  d.lacquerColour = colour("@lacquer_color");
  d.lacquerThickness = number("@lacquer_thickness");
  d.transparency = number("@transparency");
  d.ior = number("@ior");
  d.volumeRange = number("@volume_range");
  d.volumeColour = d.colour;
  // A colour part of 0.5 with a range of 4 becomes 2.0, so the result may exceed 1. Alpha is never
  // scaled, and a range of zero or less keeps the plain colour.
  if (d.volumeRange > 0) {
    d.volumeColour.r *= d.volumeRange;
    d.volumeColour.g *= d.volumeRange;
    d.volumeColour.b *= d.volumeRange;
  }
  d.thinWall = OneTest(value("@thin_wall"));
  d.colourTemperature = number("@color_temperature");
  d.visibleInReflections = OneTest(value("@visible_in_reflections"));
  d.filterColour = colour("@filter_color");
  d.luminance = number("@luminance");
  // Unlike OneTest, this takes any nonzero number as on, so 2 counts as well.
  d.lightEmitting = RubySigned(value("@light_emitting")) != 0 ? 1 : 0;
  // Divides by 1500, so 3000 becomes about 2. Both luminance and lightEmitting must have been read
  // by now.
  if (d.lightEmitting == 1) d.luminance *= 0.00066666666f;
  d.reflectionMaxRayDepth = RubySigned(value("@reflection_max_raydepth"));
  d.reflectionCutoff = number("@reflection_cutoff");
  d.refractionMaxRayDepth = RubySigned(value("@refraction_max_raydepth"));
  d.refractionCutoff = number("@refraction_cutoff");
  d.ambientOcclusion = OneTest(value("@ambient_occlusion"));
  d.aoSamples = RubySigned(value("@ao_number_of_samples"));
  d.aoMaxDistance = number("@ao_max_distance");
  d.aoFactor = number("@ao_factor");
  d.diffuseOverride = TrueTest(value("@diffuseOverrideFlag"));
  // Queued ahead of the other maps because their substitution may need its converted text.
  texts.Add(d.diffuseMap, params, "@diffuse_map");
  texts.Add(d.bumpMap, params, "@bump_map", true);
  texts.Add(d.roughnessMap, params, "@roughness_map");
  texts.Add(d.specularColourMap, params, "@specular_color_map", true);
  texts.Add(d.reflectionColourMap, params, "@reflection_color_map", true);
  texts.Add(d.reflectionGlossinessMap, params, "@reflection_glossiness_map");
  texts.Add(d.reflectiveBumpMap, params, "@reflective_bump_map", true);
  texts.Add(d.lacquerColourMap, params, "@lacquer_color_map");
  texts.Add(d.lacquerThicknessMap, params, "@lacquer_thickness_map");
  texts.Add(d.transparencyMap, params, "@transparency_map", true);
  texts.Add(d.filterColourMap, params, "@filter_color_map", true);
  texts.Add(d.luminanceMap, params, "@luminance_map");
  texts.Add(d.cutoutMap, params, "@cutout_map");
  texts.Add(d.environmentMap, params, "@environment_map");

  const VALUE uvScale = value("@uvScale");
  if (NIL_P(uvScale)) {
    d.textureScale = {1.0f, 1.0f};
  } else {
    d.textureScale.u = RubyFloat(InstanceVariable(uvScale, "@width"));
    d.textureScale.v = RubyFloat(InstanceVariable(uvScale, "@height"));
  }
  d.ignoreDiffuseMap = TrueTest(value("@ignore_diffuse_map"));
  // The noise settings are fixed here, not read from the scripts. ExportBumpMaps multiplies this
  // scale by bumpAmount, so an amount of 0.3 gives a strength of 30.
  d.bumpNoiseAmountScale = 100.0f;
  d.bumpNoiseKind = 1;
  d.bumpNoiseSize = 2.0f;
  // The scripts spell it so.
  d.isTransparentMaterial = TrueTest(value("@is_tansparent_material"));

  // Nothing below raises into the interpreter.
  texts.Convert(d);
  return d;
}

}  // namespace Orvex
