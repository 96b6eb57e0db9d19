#pragma once
// The scripts' lighting-presets object (sun, sky, background, image-based lighting, physical
// sky, ground plane, chalk render) as native values, and the sun's orientation. Host Ruby
// thread only.
#include <ruby.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Colour.h"
#include "interface/commands/FieldBlocks.h"

namespace Orvex {

// The names the presets' image-based-lighting and background files are compared against to
// choose the environment.
namespace LightingPresetName {
inline constexpr std::wstring_view SketchUpSunlight = L"USE_SKETCHUP_SUNLIGHT";
inline constexpr std::wstring_view LightingEnvironment = L"USE_LIGHTING_ENVIRONMENT";
inline constexpr std::wstring_view SketchUpBackground = L"USE_SKETCHUP_BACKGROUND";
inline constexpr std::wstring_view PhysicalSky = L"USE_PHYSICAL_SKY";
inline constexpr std::wstring_view NoSky = L"NO_SKY";
inline constexpr std::wstring_view ChalkRender = L"USE_CHALK_RENDER";
}  // namespace LightingPresetName

struct LightingPresets {
  Interface::Point3 sunDirection;
  double dark = 0;
  double light = 0;
  // light x 0.05 and dark x 0.01, in single precision.
  float lightScaled = 0;
  float darkScaled = 0;
  std::uint8_t shadowsOn = 0;
  std::uint32_t directionalLightId = 0;
  std::uint32_t skyLightId = 0;
  Colour backgroundColour{0, 0, 0, 1};
  float backgroundMultiplier = 0;
  // Absent when the presets do not draw the sky or the ground.
  std::optional<Colour> skyColour;
  std::optional<Colour> groundColour;
  // LightingPresetName::SketchUpSunlight when the scripts give none.
  std::wstring iblFile;
  float iblRotation = 0;
  std::uint32_t skylightSamples = 0;
  std::uint8_t useVisibilitySampler = 0;
  // LightingPresetName::SketchUpBackground when the scripts give none.
  std::wstring backgroundFile;
  std::uint32_t iblId = 0;
  std::uint32_t sketchUpBackgroundId = 0;
  std::uint32_t physicalSkyId = 0;
  std::uint8_t shadowsOnGroundPlane = 0;
  std::uint32_t groundPlaneMaterialId = 0;
  std::uint32_t groundPlaneId = 0;
  std::uint8_t transparentChalk = 0;
  float aoDistance = 0;
  std::uint32_t chalkRenderId = 0;
  double sunDiscSize = 0;
  double sunIntensityMultiplier = 0;
  double skyIntensityMultiplier = 0;
  double turbidity = 0;
};

// Raises the interpreter's error when a value is missing or of the wrong kind.
LightingPresets LightingPresetsFromRuby(VALUE object);

// The rotation (no translation) that turns the downward axis (0, 0, -1) onto the negated
// direction. Degenerate directions are not guarded: straight up gives the identity, straight
// down -I, and a zero direction a matrix of (nearly) zero elements.
Interface::Transform4x3 SunRotationFromDirection(const Interface::Point3& direction);

}  // namespace Orvex
