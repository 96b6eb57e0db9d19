#include "scene-client/ShowcaseScene.h"

#include <cmath>
#include <limits>

#include "platform/Utf.h"
#include "scene-client/MeshBuilder.h"

namespace scene_client {
namespace {

namespace I = Orvex::Interface;
using I::Materials::Kiv;

// World z is up, the floor is z = 0, the camera looks along +y; lengths in metres.
namespace Address {
enum : std::int32_t {
  FloorTexture = 10,
  FloorMaterial,
  FloorMesh,
  BackWallMaterial,
  BackWallMesh,
  SideWallMaterial,
  SideWallMesh,
  Checker,
  BoxMaterial,
  BoxMesh,
  LacquerMaterial,
  LacquerMesh,
  GlassMaterial,
  GlassMesh,
  Sky,
  SkyLight,
  Sun,
  Lamp,
  Camera,
};
}  // namespace Address

// Towards the sun: from the right and in front, 30 degrees high, so that it lights the back wall
// and the long shadows fall to the left across the floor.
constexpr I::Point3 SunDirection{0.8f, -0.35f, 0.5f};

// A diffuse layered material; its specular exponents are the isotropic ones, for the materials
// that add a highlight.
std::shared_ptr<Kiv> DiffuseKiv(std::int32_t address, const I::Colour& colour) {
  auto material = Addressed<Kiv>(address);
  material->colour = colour;
  material->anisotropy_u = 5;
  material->anisotropy_v = 5;
  return material;
}

Message MapInSlot(std::int32_t holder, std::uint32_t slot, std::int32_t map) {
  auto message = Addressed<I::SetMap>(holder);
  message->slot = slot;
  message->map = static_cast<std::uint32_t>(map);
  message->amount = 1;
  return message;
}

void AppendObject(Messages& messages, const Message& material, const MeshBuilder& mesh, std::int32_t meshAddress,
                  std::int32_t materialAddress) {
  messages.push_back(material);
  messages.push_back(mesh.Build(meshAddress, materialAddress));
  messages.push_back(UnderScene(meshAddress));
  messages.push_back(AssignMaterial(meshAddress, materialAddress));
}

void Options(Messages& messages, const SampleSceneOptions& options) {
  auto image = std::make_shared<I::ImageOptions>();
  image->width = options.width;
  image->height = options.height;
  messages.push_back(image);

  auto trace = std::make_shared<I::TraceOptions>();
  trace->rayDepth = 6;
  trace->minSamples = options.samples;
  trace->maxSamples = options.samples;
  messages.push_back(trace);

  auto gi = std::make_shared<I::GIOptions>();
  gi->gIEnabled = true;
  gi->numPhotons = 100;
  gi->numPhotonPaths = 20000;
  gi->giSubsampling = 4;
  messages.push_back(gi);

  auto exposure = std::make_shared<I::ExposureControl>();
  exposure->toneMappingEnabled = true;
  exposure->autoExposureEnabled = 1;
  // Two and a half stops over the automatic value (lower is brighter): most of the frame is
  // floor and wall, darker than the sunlit tiles the automatic value keys on.
  exposure->exposure = -2.5f;
  messages.push_back(exposure);

  // Textures are read, and the image written, in display gamma.
  auto colour = std::make_shared<I::ColourOptions>();
  colour->kind = I::ColourOptions::GammaKind;
  colour->inputGamma = 2.2f;
  colour->outputGamma = 2.2f;
  colour->displayGamma = 2.2f;
  messages.push_back(colour);
}

// Twelve by seven metres of sandstone tiles, half a metre each (the texture holds four by four).
void Floor(Messages& messages) {
  auto texture = Addressed<I::Maps::Texture2D>(Address::FloorTexture);
  texture->fileName = ShowcaseTexturePath();
  texture->mapCommon.tileU = 1;
  texture->mapCommon.tileV = 1;
  texture->alphaSource = 2;  // opaque
  messages.push_back(texture);

  auto material = DiffuseKiv(Address::FloorMaterial, {1, 1, 1, 1});
  material->specular_color = {0.25f, 0.25f, 0.25f, 1};
  material->specular_index = 1.5f;
  material->specular_roughness = 0.35f;
  MeshBuilder mesh;
  mesh.Panel({-6, -5, 0}, {12, 0, 0}, {0, 7, 0}, 6, 3.5f);
  AppendObject(messages, material, mesh, Address::FloorMesh, Address::FloorMaterial);
  messages.push_back(MapInSlot(Address::FloorMaterial, 0, Address::FloorTexture));
}

// A wall of warm plaster behind the objects, a little above the eye, so that the sky shows over
// it and the horizon does not.
void BackWall(Messages& messages) {
  MeshBuilder mesh;
  mesh.Panel({-6, 2, 0}, {12, 0, 0}, {0, 0, 1.6f});
  AppendObject(messages, DiffuseKiv(Address::BackWallMaterial, {0.78f, 0.74f, 0.66f, 1}), mesh, Address::BackWallMesh,
               Address::BackWallMaterial);
}

// A teal wall on the left, whose colour the light carries onto the floor and the box.
void SideWall(Messages& messages) {
  MeshBuilder mesh;
  mesh.Panel({-2.6f, -1.5f, 0}, {0, 3.5f, 0}, {0, 0, 2});
  AppendObject(messages, DiffuseKiv(Address::SideWallMaterial, {0.1f, 0.42f, 0.45f, 1}), mesh, Address::SideWallMesh,
               Address::SideWallMaterial);
}

// Matte: a box with a procedural checker, four by four on each face.
void CheckeredBox(Messages& messages) {
  auto checker = Addressed<I::Maps::Checker>(Address::Checker);
  checker->colour1 = {0.55f, 0.53f, 0.48f, 1};
  checker->colour2 = {0.12f, 0.16f, 0.3f, 1};
  checker->mapCommon.uvwScale = {4, 4, 1};
  checker->mapCommon.tileU = 1;
  checker->mapCommon.tileV = 1;
  messages.push_back(checker);

  MeshBuilder mesh;
  mesh.Box({-1.65f, 0.6f, 0}, {0.8f, 0.8f, 0.8f}, 0.5f);
  AppendObject(messages, DiffuseKiv(Address::BoxMaterial, {1, 1, 1, 1}), mesh, Address::BoxMesh, Address::BoxMaterial);
  messages.push_back(MapInSlot(Address::BoxMaterial, 0, Address::Checker));
}

// Glossy: red lacquer with a sharp highlight and a clear-coat reflection.
void LacquerSphere(Messages& messages) {
  auto material = DiffuseKiv(Address::LacquerMaterial, {0.5f, 0.04f, 0.03f, 1});
  material->specular_color = {1, 1, 1, 1};
  // A high index for a strong highlight; the clear coat's reflection keeps the lacquer's index.
  material->specular_index = 4;
  material->specular_roughness = 0.1f;
  material->reflection_color = {1, 1, 1, 1};
  material->ior = 1.6f;
  MeshBuilder mesh;
  mesh.Sphere({-0.1f, 0.3f, 0.55f}, 0.55f, 32, 64);
  AppendObject(messages, material, mesh, Address::LacquerMesh, Address::LacquerMaterial);
}

// Clear glass: refracts, reflects by Fresnel, and lets light through into its shadow.
void GlassSphere(Messages& messages) {
  auto material = DiffuseKiv(Address::GlassMaterial, {0, 0, 0, 1});
  material->transparency = 1;
  material->ior = 1.5f;
  material->reflection_color = {1, 1, 1, 1};
  material->specular_color = {1, 1, 1, 1};
  material->specular_index = 1.5f;
  material->specular_roughness = 0.03f;
  material->volume_range = 0;
  MeshBuilder mesh;
  mesh.Sphere({1.35f, -0.3f, 0.45f}, 0.45f, 32, 64);
  AppendObject(messages, material, mesh, Address::GlassMesh, Address::GlassMaterial);
}

// The daylight sky lights the scene through the sky light and is the background; the sun is a
// directional light from where the sky's sun stands, for a crisp shadow.
void SkyAndSun(Messages& messages) {
  const I::Point3& s = SunDirection;
  const float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  auto sky = Addressed<I::Maps::Sky>(Address::Sky);
  sky->sunAnglesGiven = true;
  sky->sunZenith = std::acos(s.z / length);
  sky->sunAzimuth = std::atan2(s.y, s.x);
  sky->turbidity = 2;
  sky->sunDiscSize = 0.01f;
  sky->colour = {0.35f, 0.32f, 0.28f, 1};  // the ground below the horizon
  sky->skyIntensity = 0.0025f;
  // The sky's own sun disc stays at its plain strength, a small share of the light: the
  // directional light does the sun's lighting, which the sky light would find only now and then.
  sky->sunIntensity = 1;
  sky->mapCommon.environmentMapping = 1;
  messages.push_back(sky);

  auto light = Addressed<I::SkyLight>(Address::SkyLight);
  light->sky.skyKind = 1;
  light->sky.skyColour = {1, 1, 1, 1};
  light->sky.skySamples = 4;
  light->sky.reflectedEnvironment = 1;
  // The sky shows in the glossy surfaces through their reflections; a specular term of its own
  // would only add noise.
  light->lightFlags.specularEnabled = 0;
  messages.push_back(light);
  messages.push_back(UnderScene(Address::SkyLight));
  messages.push_back(MapInSlot(Address::SkyLight, 0, Address::Sky));

  auto background = std::make_shared<I::GlobalBackgroundAttributes>();
  background->useMap = true;
  background->mapAddress = Address::Sky;
  // Seen directly, the sky is brighter than the light it gives, as under a strong sun.
  background->multiplier = 2;
  messages.push_back(background);

  auto sun = Addressed<I::DirectionalLight>(Address::Sun);
  sun->colour = {900, 830, 740, 1};
  // Unbounded beam.
  sun->cone.innerCone = std::numeric_limits<float>::max();
  sun->cone.outerCone = std::numeric_limits<float>::max();
  messages.push_back(sun);
  // It shines along its local -z: z turns to the sun, x stays level.
  const I::Point3 z{s.x / length, s.y / length, s.z / length};
  const float level = std::sqrt(z.x * z.x + z.y * z.y);
  const I::Point3 x{-z.y / level, z.x / level, 0};
  const I::Point3 y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
  auto turn = Addressed<I::SetTransform>(Address::Sun);
  turn->transform.rows = {{{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}, {0, 0, 0}}};
  messages.push_back(turn);
  messages.push_back(UnderScene(Address::Sun));
}

// A warm lamp at the front left, a small sphere for soft shadows.
void Lamp(Messages& messages) {
  auto lamp = Addressed<I::PointLight>(Address::Lamp);
  lamp->colour = {150, 105, 65, 1};
  lamp->shape.value = 0.15f;
  lamp->shape.samples = 2;
  messages.push_back(lamp);
  messages.push_back(PlaceAt(Address::Lamp, {-1.2f, -1.6f, 2.2f}));
  messages.push_back(UnderScene(Address::Lamp));
}

}  // namespace

std::wstring ShowcaseTexturePath() { return platform::Utf8ToWide(SHOWCASE_TEXTURE); }

Messages ShowcaseSceneMessages(const SampleSceneOptions& options) {
  Messages messages{std::make_shared<I::ClearScene>()};
  Options(messages, options);
  Floor(messages);
  BackWall(messages);
  SideWall(messages);
  CheckeredBox(messages);
  LacquerSphere(messages);
  GlassSphere(messages);
  SkyAndSun(messages);
  Lamp(messages);
  if (options.withCamera) AppendCamera(messages, Address::Camera, {0.3f, -4.8f, 1.4f}, {0, 0.3f, 0.7f}, 1.25f, options);
  AppendSaveAndEnd(messages, options);
  return messages;
}

}  // namespace scene_client
