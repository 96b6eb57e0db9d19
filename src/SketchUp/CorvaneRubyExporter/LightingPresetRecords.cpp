/*
 * Translates one set of lighting presets into a sequence of records for the renderer. The name in
 * iblFile selects among sunlight, physical sky, no sky light, chalk render or an image, and that
 * choice decides which lights and maps are sent and which nodes are deleted. The small builders
 * each fill one record, while SendLightingPresets sends them so that a map or material goes out
 * before the record that refers to it. The background is chosen after the sky because it may reuse
 * the sky's map. Ground plane and chalk follow, and a flush ends the sequence.
 */
#include "CorvaneRubyExporter/LightingPresetRecords.h"

#include <cfloat>
#include <cmath>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/MaterialRecords.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MapMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace Orvex {
namespace {

namespace Maps = Interface::Maps;
using Record = std::shared_ptr<Interface::Subclassable>;

constexpr Colour White{1, 1, 1, 1};
constexpr Colour Grey{0.5f, 0.5f, 0.5f, 1};

Interface::Colour Wire(const Colour& c) { return {c.r, c.g, c.b, c.a}; }
// An absent colour stays absent, so the record can tell "not drawn" from black.
std::optional<Interface::Colour> Wire(const std::optional<Colour>& c) {
  return c ? std::optional(Wire(*c)) : std::nullopt;
}

// The map block's two projection codes: the reserved word before the environment projection,
// then the projection itself.
void SetProjection(Interface::MapCommon& common, std::int32_t first, std::int32_t second) {
  common.mapInt2 = first;
  common.environmentMapping = second;
}

// The presets hold ids as unsigned numbers and the records hold signed addresses, hence the cast
// here and in the other builders.
Record DeleteNode(std::uint32_t address) {
  auto record = std::make_shared<Interface::DeleteNode>();
  record->address = static_cast<std::int32_t>(address);
  return record;
}

Record SetParentToRoot(std::uint32_t child) {
  auto record = std::make_shared<Interface::SetParent>();
  record->parent = 0;
  record->child = static_cast<std::int32_t>(child);
  return record;
}

std::shared_ptr<Maps::Texture2D> EnvironmentTexture(const LightingPresets& presets) {
  auto map = MakeTexture2D(presets.iblFile, {1, 1}, false, false, static_cast<std::int32_t>(presets.iblId));
  // The rotation is divided by 360, turning degrees into a fraction of the texture's width: 90
  // gives an offset of 0.25.
  map->mapCommon.uvwOffset = {presets.iblRotation * 0.0027777778f, 0, 0};
  // The negative first scale mirrors the image horizontally.
  map->mapCommon.uvwScale = {-1, 1, 1};
  SetProjection(map->mapCommon, 1, 1);
  return map;
}

// The sun's position is given as two angles in radians. The direction may have any length except
// zero, since z is divided by it: (0, 0, 2) gives a zenith of 0, and (1, 0, 0) a zenith of pi/2
// with an azimuth of 0.
std::shared_ptr<Maps::Sky> PhysicalSky(const LightingPresets& presets) {
  auto map = std::make_shared<Maps::Sky>();
  map->address = static_cast<std::int32_t>(presets.physicalSkyId);
  const Interface::Point3& d = presets.sunDirection;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  map->turbidity = static_cast<float>(presets.turbidity);
  map->sunAnglesGiven = true;
  map->sunZenith = std::acos(d.z / length);
  map->sunAzimuth = std::atan2(d.y, d.x);
  // Degrees to radians: a size of 1 becomes about 0.01745.
  map->sunDiscSize = static_cast<float>(presets.sunDiscSize * 3.141592653589793 * 0.005555555555555556);
  map->colour = Wire(presets.backgroundColour);
  map->skyIntensity = static_cast<float>(presets.skyIntensityMultiplier);
  map->sunIntensity = static_cast<float>(presets.sunIntensityMultiplier);
  map->mapCommon.environmentMapping = 1;
  return map;
}

std::shared_ptr<Interface::DirectionalLight> Sun(const LightingPresets& presets) {
  auto sun = std::make_shared<Interface::DirectionalLight>();
  sun->address = static_cast<std::int32_t>(presets.directionalLightId);
  // The factor 20 undoes the 0.05 already in lightScaled, so the level equals the scripts' light
  // value up to rounding: 80 is stored as 4 and becomes 80 again.
  const float level = presets.lightScaled * 20.0f;
  sun->colour = {level, level, level, 1};
  sun->shadowSettings.castShadows = presets.shadowsOn;
  sun->cone.innerCone = FLT_MAX;
  sun->cone.outerCone = FLT_MAX;
  return sun;
}

std::shared_ptr<Maps::SketchUpBackground> SketchUpBackgroundMap(const LightingPresets& presets) {
  auto map = std::make_shared<Maps::SketchUpBackground>();
  map->address = static_cast<std::int32_t>(presets.sketchUpBackgroundId);
  map->colour = Wire(presets.backgroundColour);
  map->skyColour = Wire(presets.skyColour);
  map->groundColour = Wire(presets.groundColour);
  map->mapCommon.uvwScale = {1, 1, 1};
  SetProjection(map->mapCommon, 3, 4);
  return map;
}

// The presets carry no id for a background image, so each call takes a new one from the shared
// counter. The caller reads it back from the returned map's address.
std::shared_ptr<Maps::Texture2D> BackgroundTexture(const LightingPresets& presets) {
  const std::uint32_t address = ClientItemIdCounter++;
  auto map = MakeTexture2D(presets.backgroundFile, {1, 1}, false, false, static_cast<std::int32_t>(address));
  SetProjection(map->mapCommon, 3, 5);
  return map;
}

void SendGroundPlane(const LightingPresets& presets, RubyExporter& exporter) {
  const auto materialId = static_cast<std::int32_t>(presets.groundPlaneMaterialId);
  const auto planeId = static_cast<std::int32_t>(presets.groundPlaneId);
  // Both switches must be on. Otherwise plane and material are deleted, so that a plane sent for
  // earlier presets does not remain.
  if (!(presets.shadowsOn && presets.shadowsOnGroundPlane)) {
    exporter.Send(DeleteNode(presets.groundPlaneId));
    exporter.Send(DeleteNode(presets.groundPlaneMaterialId));
    return;
  }
  auto material = std::make_shared<Interface::Materials::MatteShadow>();
  material->address = materialId;
  exporter.Send(material);
  // The plane's bounds lie between -0.002 and -0.001 in z, which keeps it just below geometry
  // resting at height 0.
  auto plane = std::make_shared<Interface::Plane>(Interface::Point3{0, 0, 1}, -0.001f,
                                                  Interface::Point3{-1000000, -1000000, -0.002f},
                                                  Interface::Point3{1000000, 1000000, -0.001f});
  plane->address = planeId;
  exporter.Send(plane);
  auto doubleSided = std::make_shared<Interface::SetDoubleSided>();
  doubleSided->address = planeId;
  doubleSided->value = true;
  exporter.Send(doubleSided);
  // The material and the plane were both sent above, so the two addresses named here are already
  // known to the renderer.
  auto setMaterial = std::make_shared<Interface::SetMaterial>();
  setMaterial->address = planeId;
  setMaterial->value = presets.groundPlaneMaterialId;
  exporter.Send(setMaterial);
  exporter.Send(SetParentToRoot(presets.groundPlaneMaterialId));
  exporter.Send(SetParentToRoot(presets.groundPlaneId));
}

void SendChalk(const LightingPresets& presets, bool chalkRender, RubyExporter& exporter) {
  if (!chalkRender) {
    exporter.Send(DeleteNode(presets.chalkRenderId));
    return;
  }
  auto chalk = std::make_shared<Interface::Materials::Chalk>();
  chalk->address = static_cast<std::int32_t>(presets.chalkRenderId);
  chalk->colour = Wire(White);
  // The sample count is narrowed to 16 bits and must not exceed 65535.
  chalk->aoSamples = static_cast<std::uint16_t>(presets.skylightSamples);
  chalk->aoMaxDistance = presets.aoDistance;
  chalk->aoFactor = 1.0f;
  exporter.Send(chalk);
  auto override = std::make_shared<Interface::MaterialOverride>();
  override->material = chalk->address;
  // The override covers everything unless the transparent chalk switch is set.
  override->overrideAll = presets.transparentChalk == 0;
  exporter.Send(override);
}

}  // namespace

float SkyCurve(float darkness) {
  // Fitted once, on the first call. The three x values differ, so a parabola exists and the result
  // can be dereferenced. Its coefficients are about -1.616, 9.616 and 0, which gives about 4.4 for
  // a darkness of 0.5.
  static const QuadraticCoefficients curve = *QuadraticThroughPoints({0, 0}, {0.45f, 4}, {1, 8});
  return curve.a * darkness * darkness + curve.b * darkness + curve.c;
}

void SendLightingPresets(const LightingPresets& presets, RubyExporter& exporter) {
  namespace Name = LightingPresetName;
  const std::wstring& sky = presets.iblFile;
  const std::wstring& background = presets.backgroundFile;
  const bool sunlight = sky == Name::SketchUpSunlight;
  const bool physicalSky = sky == Name::PhysicalSky;
  const bool chalkRender = sky == Name::ChalkRender;
  const bool noSkyLight = sky == Name::NoSky || chalkRender;
  // Exactly one of sunlight, physicalSky, noSkyLight and skyImage holds. Text that matches none of
  // the reserved names is taken as an image file.
  const bool skyImage = !sunlight && !physicalSky && !noSkyLight;

  // The sky light is filled in here but sent only after its map and the background; without a sky
  // light it is never sent.
  auto skyLight = std::make_shared<Interface::SkyLight>();
  skyLight->address = static_cast<std::int32_t>(presets.skyLightId);
  skyLight->sky.skyColour = Wire(White);
  skyLight->sky.skyCastShadows = 1;
  skyLight->sky.skySamples = static_cast<std::int32_t>(presets.skylightSamples);
  skyLight->sky.skySampleSplit = presets.useVisibilitySampler;
  skyLight->sky.reflectedEnvironment = 1;
  skyLight->lightFlags.specularEnabled = 0;
  auto skyMap = std::make_shared<Interface::SetMap>();
  skyMap->address = skyLight->address;
  skyMap->slot = 0;
  auto backgroundAttributes = std::make_shared<Interface::GlobalBackgroundAttributes>();
  // Stays empty for sunlight, no sky and chalk render, which have no environment map.
  std::optional<std::uint32_t> environmentMap;

  // The sky light and its map.
  if (skyImage) {
    exporter.Send(EnvironmentTexture(presets));
    environmentMap = presets.iblId;
  } else if (physicalSky) {
    exporter.Send(PhysicalSky(presets));
    environmentMap = presets.physicalSkyId;
  } else if (noSkyLight) {
    exporter.Send(DeleteNode(presets.skyLightId));
  }
  skyMap->map = environmentMap;
  skyMap->amount = 1.0f;
  // Sunlight scales linearly and the other skies follow the curve: a darkScaled of 0.45 gives 20
  // with sunlight and 4 otherwise.
  skyLight->sky.skyScale = sunlight ? presets.darkScaled * 44.444447f : SkyCurve(presets.darkScaled);

  // The sun.
  if (sunlight) {
    // The light is sent before the parent and transform records that address it.
    exporter.Send(Sun(presets));
    exporter.Send(SetParentToRoot(presets.directionalLightId));
    auto transform = std::make_shared<Interface::SetTransform>();
    transform->address = static_cast<std::int32_t>(presets.directionalLightId);
    transform->transform = SunRotationFromDirection(presets.sunDirection);
    exporter.Send(transform);
  } else {
    exporter.Send(DeleteNode(presets.directionalLightId));
  }

  // The background.
  std::optional<std::uint32_t> backgroundMap;
  // With sunlight there is no environment map to show, so that pairing falls through to the
  // SketchUp background below. Chalk render shows plain grey, and no sky leaves the map empty.
  if (background == Name::LightingEnvironment && !sunlight) {
    if (chalkRender)
      backgroundAttributes->colour = Wire(Grey);
    else
      backgroundMap = environmentMap;
  } else if (background == Name::SketchUpBackground || background == Name::LightingEnvironment) {
    exporter.Send(SketchUpBackgroundMap(presets));
    backgroundMap = presets.sketchUpBackgroundId;
  } else {
    const auto map = BackgroundTexture(presets);
    exporter.Send(map);
    backgroundMap = static_cast<std::uint32_t>(map->address);
  }
  backgroundAttributes->multiplier = presets.backgroundMultiplier;
  // The address counts only when useMap is set; without a map it is filled with 0.
  backgroundAttributes->useMap = backgroundMap.has_value();
  backgroundAttributes->mapAddress = static_cast<std::int32_t>(backgroundMap.value_or(0));

  if (!noSkyLight) {
    exporter.Send(skyLight);
    exporter.Send(SetParentToRoot(presets.skyLightId));
    exporter.Send(skyMap);
  }
  exporter.Send(backgroundAttributes);
  SendGroundPlane(presets, exporter);
  SendChalk(presets, chalkRender, exporter);
  exporter.Flush();
}

}  // namespace Orvex
