/*
 * Puts together the message list for a small scene: a square in a matte material, one point light
 * and, on request, a camera. Objects refer to each other by the fixed addresses below, and the
 * list creates each one before a message that places it, puts it under the scene or assigns to it.
 * Clearing comes first, and saving and ending come last.
 */
#include "scene-client/SampleScene.h"

#include "interface/commands/MessageTypeList.h"

namespace scene_client {
namespace {

namespace I = Orvex::Interface;

// The addresses must differ from one another, since an address is all that later messages name an
// object by.
constexpr std::int32_t MatteAddress = 10;
constexpr std::int32_t MeshAddress = 11;
constexpr std::int32_t LightAddress = 12;
constexpr std::int32_t CameraAddress = 13;

// A 2 x 2 square in the plane y = 0, facing -y (toward the camera).
std::shared_ptr<I::PolygonMesh> Quad() {
  auto mesh = Addressed<I::PolygonMesh>(MeshAddress);
  mesh->points = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  // One normal is enough for the flat square: all six entries of the normal faces below point to
  // index 0.
  mesh->normals = {{0, -1, 0}};
  // The second texture channel stays empty, matched by an empty second list in the texture faces.
  mesh->textureChannels = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}};
  // Counter-clockwise seen from -y, so that the front faces the camera.
  mesh->faces = {{0, 1, 2}, {0, 2, 3}};
  mesh->normalFaces = {{0, 0, 0}, {0, 0, 0}};
  mesh->textureFaces = {{{0, 1, 2}, {0, 2, 3}}, {}};
  mesh->smoothingGroups = {0, 0};
  I::PolygonMesh::SubMesh part;
  part.address = MatteAddress;
  // Lists both triangles, so a face added above needs its index here too.
  part.faceIndices = {0, 1};
  mesh->subMeshes = {part};
  return mesh;
}

}  // namespace

Messages SampleSceneMessages(const SampleSceneOptions& options) {
  Messages messages;
  messages.push_back(std::make_shared<I::ClearScene>());

  auto image = std::make_shared<I::ImageOptions>();
  image->width = options.width;
  image->height = options.height;
  messages.push_back(image);

  auto trace = std::make_shared<I::TraceOptions>();
  // Minimum and maximum are equal, so the option fixes the number of samples.
  trace->minSamples = options.samples;
  trace->maxSamples = options.samples;
  messages.push_back(trace);

  auto matte = std::make_shared<I::Materials::Matte>(I::Colour{0.8f, 0.8f, 0.8f, 1});
  matte->address = MatteAddress;
  messages.push_back(matte);
  messages.push_back(Quad());
  messages.push_back(UnderScene(MeshAddress));
  messages.push_back(AssignMaterial(MeshAddress, MatteAddress));

  auto light = Addressed<I::PointLight>(LightAddress);
  light->colour = {20, 20, 20, 1};
  light->shape.value = 0.0f;  // a point: sphere diameter 0
  light->shape.samples = 1;
  messages.push_back(light);
  // Two units in front of the square on the side it faces, and a little above its centre.
  messages.push_back(PlaceAt(LightAddress, {0, -2, 0.5f}));
  messages.push_back(UnderScene(LightAddress));

  // The first position lies on the side the square faces, beyond the light; the second is the
  // square's centre. Without the option the list contains no camera from here.
  if (options.withCamera) AppendCamera(messages, CameraAddress, {0, -4, 0}, {0, 0, 0}, 1, options);
  AppendSaveAndEnd(messages, options);
  return messages;
}

}  // namespace scene_client
