/*
 * Pushes a complete small scene through one sender: global settings, a root group, a camera, two
 * lights, a floor and a ball wearing the caller's material. Build fixes the order, and the helpers
 * are tied together by constant addresses, since records refer to each other by number and not by
 * pointer. Each object's record goes out before the records that parent, name or place it. The
 * camera is made active at the end, when the whole scene has been sent.
 */
#include "CorvaneRubyExporter/PreviewScene.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include "CorvaneRubyExporter/PreviewSceneMeshes.h"
#include "CorvaneRubyExporter/RecordSenders.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/OptionMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace PreviewScene {
namespace {

namespace Interface = Orvex::Interface;
using Orvex::OrvexInterface;
using Orvex::PreviewMaterialAddress;

// Used only as a parent; no record is pushed under this constant.
constexpr std::int32_t SceneRoot = 0;
constexpr std::int32_t RootGroup = 0x10000;
constexpr std::int32_t CameraNode = 0x10001;
constexpr std::int32_t TargetGroup = 0x10002;
constexpr std::int32_t SkyLightNode = 0x10003;
constexpr std::int32_t SunNode = 0x10004;
constexpr std::int32_t FloorMaterial = 0x10006;
// Kept in the order of the floor mesh's sub-mesh channels: 0 black, 1 white, 2 grey.
constexpr std::array<std::int32_t, 3> FloorSubMaterials{0x10007, 0x10008, 0x10009};

Interface::Colour MakeColour(float r, float g, float b, float a) { return {r, g, b, a}; }
Interface::Colour MakeGreyColour(float grey) { return {grey, grey, grey, 1}; }

// Twelve numbers in wire order: the images of the local x, y and z axes, then the translation.
Interface::Transform4x3 MakeTransform(const std::array<float, 12>& m) {
  Interface::Transform4x3 transform;
  // Row 3 receives the translation from m[9] to m[11]; for CameraTransform that is about (-146.49,
  // 75.74, 73.88).
  for (std::size_t row = 0; row < 4; ++row)
    for (std::size_t column = 0; column < 3; ++column) transform.rows[row][column] = m[3 * row + column];
  return transform;
}

const Interface::Transform4x3 Identity = MakeTransform({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
// The camera looks along its local -z, here about (0.874, -0.455, -0.171) in the parent's space.
// Going 161.97388 units that way from the translation reaches (-4.93, 2.05, 46.24), the
// translation of TargetTransform, so moving one of the two means recomputing the other.
const Interface::Transform4x3 CameraTransform =
    MakeTransform({-0.46174854f, -0.8870109f, 0, 0.15135515f, -0.07879049f, 0.9853343f, -0.8740022f, 0.45497665f,
                   0.17063506f, -146.49104f, 75.744965f, 73.87529f});
const Interface::Transform4x3 TargetTransform =
    MakeTransform({-1.6292068e-7f, -1, 0, -4.371139e-8f, 7.12149e-15f, 1, -1, 1.6292068e-7f, -4.371139e-8f,
                   -4.9255004f, 2.050626f, 46.236866f});
const Interface::Transform4x3 SkyTransform = MakeTransform({1, 0, 0, 0, 1, 0, 0, 0, 1, -70, 0, 0});
// A turn of 40 degrees about the y axis that tips local x toward z: 0.76604444 is cos 40 and
// 0.6427876 is sin 40.
const Interface::Transform4x3 SunTransform = MakeTransform(
    {0.76604444f, 0, 0.6427876f, 0, 1, 0, -0.6427876f, 0, 0.76604444f, -120, -8.099553e-6f, 185.29617f});
// Turns the floor's y axis into world z.
const Interface::Transform4x3 FloorTransform =
    MakeTransform({1, 0, 0, 0, -4.371139e-8f, 1, 0, -1, -4.371139e-8f, 0, 0, 0});
const Interface::Transform4x3 BallTransform =
    MakeTransform({-0.70710677f, 0.70710677f, 0, -0.70710677f, -0.70710677f, 0, 0, 0, 1, 0, 0, 55.12038f});

// Callers fill in the remaining fields through the returned pointer before they push the record.
template <class Record>
std::shared_ptr<Record> Addressed(std::int32_t address) {
  auto record = std::make_shared<Record>();
  record->address = address;
  return record;
}

void SendSetName(OrvexInterface& sender, std::int32_t address, const std::string& name) {
  auto record = Addressed<Interface::SetName>(address);
  record->name = name;
  sender.Push(record);
}

// A node under `parent`, named when `name` is not empty, then placed.
void Place(OrvexInterface& sender, std::int32_t parent, std::int32_t address, const std::string& name,
           const Interface::Transform4x3& transform) {
  Orvex::SendSetParent(sender, parent, address);
  if (!name.empty()) SendSetName(sender, address, name);
  Orvex::SendSetTransform(sender, address, transform);
}

// A material record, then its place under the scene root and its name.
void SendMaterial(OrvexInterface& sender, const std::shared_ptr<Interface::Subclassable>& material,
                  std::int32_t address, const std::string& name) {
  // The material must already carry `address`: the argument serves only the parent and name
  // records and is not written into the material here.
  sender.Push(material);
  Orvex::SendSetParent(sender, SceneRoot, address);
  SendSetName(sender, address, name);
}

// A double-sided mesh with its material, under the preview's root group.
void AttachMesh(OrvexInterface& sender, std::int32_t mesh, std::int32_t material, const std::string& name,
                const Interface::Transform4x3& transform) {
  // Both settings are records of their own that find the mesh by address, so the caller pushes the
  // mesh first.
  auto doubleSided = Addressed<Interface::SetDoubleSided>(mesh);
  doubleSided->value = true;
  sender.Push(doubleSided);
  auto assigned = Addressed<Interface::SetMaterial>(mesh);
  assigned->value = static_cast<std::uint32_t>(material);
  sender.Push(assigned);
  Place(sender, RootGroup, mesh, name, transform);
}

// Depth and sample counts are passed on unchanged, so keeping them in range, with the minimum not
// above the maximum, is up to the caller.
void SendTraceOptions(OrvexInterface& sender, std::int32_t rayDepth, float minSamples, float maxSamples) {
  auto options = std::make_shared<Interface::TraceOptions>(MakeColour(0.01f, 0.01f, 0.01f, 1));
  options->rayDepth = rayDepth;
  options->rayBias = 0;
  options->minSamples = minSamples;
  options->maxSamples = maxSamples;
  options->glossySamplesMultiplier = 1;
  options->autoUpdate = false;
  options->tiled = true;
  options->sampleMemoryMode = 0;
  options->meltAllocation = 0;
  options->facingDecidesInside = true;
  options->alwaysRetrace = false;
  sender.Push(options);
}

void SendBackground(OrvexInterface& sender) {
  auto background = std::make_shared<Interface::GlobalBackgroundAttributes>();
  // About 0.502, the middle of an 8-bit channel, rather than exactly one half.
  background->colour = MakeGreyColour(128.0f / 255.0f);
  background->multiplier = 1;
  background->useMap = false;
  background->mapAddress = 0;
  sender.Push(background);
}

void SendGroup(OrvexInterface& sender, std::int32_t address) {
  auto group = Addressed<Interface::Group>(address);
  group->facesCamera = false;
  sender.Push(group);
}

// A 45 degree horizontal view of a 0.92753625 : 1 image.
void SendCamera(OrvexInterface& sender) {
  auto camera = Addressed<Interface::Camera>(CameraNode);
  // The camera's own frame stays at the origin, looking down -z with y up. Its pose comes from
  // CameraTransform on the node, and a different value here would be combined with that one.
  camera->position = {0, 0, 0};
  camera->up = {0, 1, 0};
  camera->direction = {0, 0, -1};
  // Equals the distance from the camera to the target group, as worked out at CameraTransform.
  camera->imagePlaneUnit = 161.97388f;
  camera->imagePlaneWidth = 0.92753625f;
  camera->imagePlaneHeight = 1;
  // Half the width over this depth, 0.46377 / 1.11964 = 0.41421, is the tangent of 22.5 degrees.
  // Width and depth must therefore change in proportion to keep the 45 degree view.
  camera->imagePlaneDepth = 1.1196352f;
  camera->xOffset = 0;
  camera->yOffset = 0;
  camera->scale = 1;
  camera->mode = 0;
  camera->depthNear = 0;
  camera->depthFar = std::numeric_limits<float>::max();
  camera->clipNear = 0;
  camera->clipFar = std::numeric_limits<float>::max();
  sender.Push(camera);
}

// Shared by both lights; whether each casts shadows is set in its own record, off for the sky and
// on for the sun.
Interface::LightShadow DiffuseAndSpecular() {
  Interface::LightShadow flags;
  flags.shadowValue1 = 0;
  flags.shadowValue2 = 0;
  flags.diffuseEnabled = 1;
  flags.specularEnabled = 1;
  flags.shadowFlag = 0;
  return flags;
}

void SendSkyLight(OrvexInterface& sender, std::int32_t skySamples) {
  auto sky = Addressed<Interface::SkyLight>(SkyLightNode);
  sky->sky.skyVector = {0, 0, 0};
  sky->sky.skyScale = 2;
  sky->sky.skyKind = 1;
  sky->sky.skyColour = MakeColour(0.95f, 0.95f, 1, 1);
  sky->sky.skyCastShadows = 0;
  // The one sky setting that the caller of Build chooses.
  sky->sky.skySamples = skySamples;
  sky->sky.skySampleSplit = 0;
  sky->sky.skyValue = 0;
  sky->sky.reflectedEnvironment = 0;
  sky->lightFlags = DiffuseAndSpecular();
  sender.Push(sky);
}

void SendSun(OrvexInterface& sender) {
  auto sun = Addressed<Interface::DirectionalLight>(SunNode);
  // The colour carries the sun's strength too: 8 lies far above the 0 to 1 range of the floor's
  // greys, and no separate multiplier is set.
  sun->colour = MakeGreyColour(8);
  Interface::LightCommon& shadow = sun->shadowSettings;
  shadow.castShadows = 1;
  shadow.castShadowsExtra = 0;
  shadow.shadowTint = MakeColour(0, 0, 0, 1);
  shadow.shadowDensity = 1;
  shadow.tintVisibility = 0;
  shadow.commonValue1 = 1;
  shadow.commonValue2 = 1;
  shadow.shadowRayFlag = 1;
  shadow.commonFlag2 = 1;
  sun->lightFlags = DiffuseAndSpecular();
  Interface::LightCone& cone = sun->cone;
  cone.innerCone = 43;
  cone.outerCone = 45;
  cone.lightOutsideCone = 1;
  cone.coneShape = 0;
  cone.coneAspect = 1;
  cone.smoothFalloff = 0;
  sender.Push(sun);
}

void SendFloor(OrvexInterface& sender) {
  sender.Push(MakeFloorMesh());
  // Names, greys and addresses are matched by index: i = 2 gives address 0x10009, "floorGrey" and
  // grey 0.5. A new entry has to be added to all three arrays.
  static const std::array<const char*, 3> names{"floorBlack", "floorWhite", "floorGrey"};
  static const std::array<float, 3> greys{0, 1, 0.5f};
  for (std::size_t i = 0; i < FloorSubMaterials.size(); ++i) {
    auto material = Addressed<Interface::Materials::Kiv>(FloorSubMaterials[i]);
    material->colour = MakeGreyColour(greys[i]);
    SendMaterial(sender, material, FloorSubMaterials[i], names[i]);
  }
  // Sent after its parts, which it lists by address. Their positions in the list have to agree
  // with the channels that the floor mesh gives its sub-meshes.
  auto multi = Addressed<Interface::Materials::MultiSub>(FloorMaterial);
  for (const std::int32_t sub : FloorSubMaterials) multi->subMaterials.push_back(static_cast<std::uint32_t>(sub));
  SendMaterial(sender, multi, FloorMaterial, "floorMultiSub");
  AttachMesh(sender, FloorMeshAddress, FloorMaterial, "floorGrid", FloorTransform);
}

void SendBall(OrvexInterface& sender, const std::shared_ptr<Interface::Materials::Kiv>& material) {
  sender.Push(MakeBallMesh());
  // Overwrites the address in the caller's own object, which is pushed without a copy. This has to
  // come before SendMaterial, because the mesh looks for its material under
  // PreviewMaterialAddress.
  material->address = PreviewMaterialAddress;
  SendMaterial(sender, material, PreviewMaterialAddress, "lambert5SG");
  AttachMesh(sender, BallMeshAddress, PreviewMaterialAddress, "materialBall", BallTransform);
}

}  // namespace

void Build(OrvexInterface& sender, const std::shared_ptr<Interface::Materials::Kiv>& material, std::int32_t rayDepth,
           float minSamples, float maxSamples, std::int32_t skySamples) {
  // Checked before the first push, so a null material leaves the sender untouched. Otherwise
  // SendBall would dereference it after most of the scene had gone out.
  if (!material) throw std::invalid_argument("The preview scene needs a material");
  SendTraceOptions(sender, rayDepth, minSamples, maxSamples);
  SendBackground(sender);

  // The root group comes before the nodes because camera, target, lights and both meshes are
  // parented to it. Its identity transform leaves their placements unchanged, while the materials
  // hang directly under the scene root.
  SendGroup(sender, RootGroup);
  Orvex::SendSetParent(sender, SceneRoot, RootGroup);
  Orvex::SendSetTransform(sender, RootGroup, Identity);

  SendCamera(sender);
  Place(sender, RootGroup, CameraNode, "Camera01", CameraTransform);
  SendGroup(sender, TargetGroup);
  Place(sender, RootGroup, TargetGroup, "", TargetTransform);
  SendSkyLight(sender, skySamples);
  Place(sender, RootGroup, SkyLightNode, "Sky01", SkyTransform);
  SendSun(sender);
  Place(sender, RootGroup, SunNode, "FDirect01", SunTransform);

  SendFloor(sender);
  SendBall(sender, material);
  // Refers to the camera by address, so it has to follow SendCamera.
  Orvex::SendSetActiveCamera(sender, CameraNode);
}

}  // namespace PreviewScene
