/*
 * Reads the scripts' presets object into a LightingPresets value and works out the sun light's
 * rotation. LightingPresetsFromRuby reads the variables one after another, so the first bad value
 * ends the reading. The two file names are checked as strings when they are read but converted
 * only at the end, where an empty one is replaced by a reserved name. SunRotationFromDirection
 * works separately, on a direction alone.
 */
#include "CorvaneRubyExporter/LightingPresets.h"

#include <cmath>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/RubyBoundary.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "output/TransformMakers.h"

namespace Orvex {
namespace {

// rb_num2dbl raises a TypeError for nil and for strings, so a missing number is not read as 0.
double RubyDouble(VALUE value) {
  return CorvaneRubyExtension::Protect([value] { return rb_num2dbl(value); });
}

std::uint8_t SetFlag(VALUE value) { return SetTest(value) ? 1 : 0; }

// A colour that the presets draw only when its switch passes the set test; the colour is not
// read otherwise.
std::optional<Colour> DrawnColour(VALUE object, const char* drawName, const char* colourName) {
  if (!SetTest(InstanceVariable(object, drawName))) return std::nullopt;
  return ColourFromRuby(InstanceVariable(object, colourName));
}

// An empty text takes the fallback, so later comparisons find a reserved name rather than an empty
// file name. `text` must already have passed RequireString.
std::wstring TextOr(VALUE text, std::wstring_view fallback) {
  std::wstring wide = CorvaneRubyExtension::Utf8ToWide(CorvaneRubyExtension::StringBytes(text));
  return wide.empty() ? std::wstring(fallback) : wide;
}

Vector3 Normalised(Vector3 v) {
  const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
  // Vectors no longer than 0.0001 come back unchanged, which avoids dividing by zero or by a tiny
  // length.
  if (lengthSquared <= 1e-8f) return v;
  const float length = std::sqrt(lengthSquared);
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

LightingPresets LightingPresetsFromRuby(VALUE object) {
  LightingPresets presets;
  VALUE iblFile = Qnil;
  VALUE backgroundFile = Qnil;
  presets.sunDirection = Vec3FromRubyArray(InstanceVariable(object, "@sun_direction"));
  presets.dark = RubyDouble(InstanceVariable(object, "@dark"));
  presets.light = RubyDouble(InstanceVariable(object, "@light"));
  presets.shadowsOn = SetFlag(InstanceVariable(object, "@shadows_on"));
  presets.directionalLightId = RubyUnsigned(InstanceVariable(object, "@dl_id"));
  presets.skyLightId = RubyUnsigned(InstanceVariable(object, "@sl_id"));
  presets.backgroundColour = ColourFromRuby(InstanceVariable(object, "@bgColor"));
  presets.backgroundMultiplier = RubyFloat(InstanceVariable(object, "@bgMultiplier"));
  presets.skyColour = DrawnColour(object, "@drawSky", "@skyColor");
  presets.groundColour = DrawnColour(object, "@drawGround", "@groundColor");
  iblFile = InstanceVariable(object, "@IBL_file");
  CorvaneRubyExtension::RequireString(iblFile);
  presets.iblRotation = RubyFloat(InstanceVariable(object, "@IBL_rotation"));
  presets.skylightSamples = RubyUnsigned(InstanceVariable(object, "@numSkylightSample"));
  presets.useVisibilitySampler = SetFlag(InstanceVariable(object, "@skylightUseVisibilitySampler"));
  backgroundFile = InstanceVariable(object, "@bgFile");
  CorvaneRubyExtension::RequireString(backgroundFile);
  presets.iblId = RubyUnsigned(InstanceVariable(object, "@ibl_id"));
  presets.sketchUpBackgroundId = RubyUnsigned(InstanceVariable(object, "@su_bg_id"));
  presets.physicalSkyId = RubyUnsigned(InstanceVariable(object, "@physical_sky_id"));
  presets.shadowsOnGroundPlane = SetFlag(InstanceVariable(object, "@shadows_on_ground_plane"));
  presets.groundPlaneMaterialId = RubyUnsigned(InstanceVariable(object, "@ground_plane_material_id"));
  presets.groundPlaneId = RubyUnsigned(InstanceVariable(object, "@ground_plane_id"));
  presets.transparentChalk = SetFlag(InstanceVariable(object, "@transparent_chalk"));
  presets.aoDistance = RubyFloat(InstanceVariable(object, "@ao_distance"));
  presets.chalkRenderId = RubyUnsigned(InstanceVariable(object, "@chalkRender_id"));
  presets.sunDiscSize = RubyDouble(InstanceVariable(object, "@physical_sky_sundisc_size"));
  presets.sunIntensityMultiplier = RubyDouble(InstanceVariable(object, "@physical_sky_sun_intensity_multiplier"));
  presets.skyIntensityMultiplier = RubyDouble(InstanceVariable(object, "@physical_sky_intensity_multiplier"));
  presets.turbidity = RubyDouble(InstanceVariable(object, "@physical_sky_turbidity"));
  // Each value is narrowed to float before scaling: a light of 80 gives 4, a dark of 45 gives
  // about 0.45.
  presets.lightScaled = static_cast<float>(presets.light) * 0.05f;
  presets.darkScaled = static_cast<float>(presets.dark) * 0.01f;
  presets.iblFile = TextOr(iblFile, LightingPresetName::SketchUpSunlight);
  presets.backgroundFile = TextOr(backgroundFile, LightingPresetName::SketchUpBackground);
  // The string objects are used up to the conversions above, so the guards stand after them.
  RB_GC_GUARD(iblFile);
  RB_GC_GUARD(backgroundFile);
  return presets;
}

Interface::Transform4x3 SunRotationFromDirection(const Interface::Point3& direction) {
  // The light shines against the direction to the sun, hence the negation. The turn's axis is the
  // cross product of (0, 0, -1) and v, and its cosine is their dot product, -v.z. For a sun at (1,
  // 0, 0), v is (-1, 0, 0), the axis (0, 1, 0) and the angle 90 degrees.
  const Vector3 v = Normalised({-direction.x, -direction.y, -direction.z});
  // (0, 0, -1) x v.
  const Vector3 axis = Normalised({v.y, -v.x, 0.0f});
  // |v.z| <= |v| after the division, so the cosine stays within [-1, 1].
  const float angle = std::acos(-v.z);
  const Matrix3x4 forward = MakeRotationTransform(axis, angle).forward;
  Interface::Transform4x3 rotation;
  // The twelve values are regrouped as four rows of three in the same order, so element 7 lands in
  // row 2, column 1.
  for (int i = 0; i < 12; ++i) rotation.rows[i / 3][i % 3] = forward[i];
  return rotation;
}

}  // namespace Orvex
