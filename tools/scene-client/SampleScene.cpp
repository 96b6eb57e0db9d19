#include "scene-client/SampleScene.h"

#include "interface/commands/MessageTypeList.h"

namespace scene_client {
namespace {

namespace I = Orvex::Interface;

constexpr std::int32_t SceneAddress = 0;
constexpr std::int32_t MatteAddress = 10;
constexpr std::int32_t MeshAddress = 11;
constexpr std::int32_t LightAddress = 12;
constexpr std::int32_t CameraAddress = 13;

template <class T>
std::shared_ptr<T> Make() {
  return std::make_shared<T>();
}

std::shared_ptr<I::SetParent> UnderScene(std::int32_t child) {
  auto message = Make<I::SetParent>();
  message->parent = SceneAddress;
  message->child = child;
  return message;
}

// A 2 x 2 square in the plane y = 0, facing -y (toward the camera).
std::shared_ptr<I::PolygonMesh> Quad() {
  auto mesh = Make<I::PolygonMesh>();
  mesh->address = MeshAddress;
  mesh->points = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  mesh->normals = {{0, -1, 0}};
  mesh->textureChannels = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}};
  // Counter-clockwise seen from -y, so that the front faces the camera.
  mesh->faces = {{0, 1, 2}, {0, 2, 3}};
  mesh->normalFaces = {{0, 0, 0}, {0, 0, 0}};
  mesh->textureFaces = {{{0, 1, 2}, {0, 2, 3}}, {}};
  mesh->smoothingGroups = {0, 0};
  I::PolygonMesh::SubMesh part;
  part.address = MatteAddress;
  part.faceIndices = {0, 1};
  mesh->subMeshes = {part};
  return mesh;
}

}  // namespace

std::vector<std::shared_ptr<I::Subclassable>> SampleSceneMessages(const SampleSceneOptions& options) {
  std::vector<std::shared_ptr<I::Subclassable>> messages;
  messages.push_back(Make<I::ClearScene>());

  auto image = Make<I::ImageOptions>();
  image->width = options.width;
  image->height = options.height;
  messages.push_back(image);

  auto trace = Make<I::TraceOptions>();
  trace->minSamples = 1;
  trace->maxSamples = 1;
  messages.push_back(trace);

  auto matte = std::make_shared<I::Materials::Matte>(I::Colour{0.8f, 0.8f, 0.8f, 1});
  matte->address = MatteAddress;
  messages.push_back(matte);
  messages.push_back(Quad());
  messages.push_back(UnderScene(MeshAddress));
  auto material = Make<I::SetMaterial>();
  material->address = MeshAddress;
  material->value = static_cast<std::uint32_t>(MatteAddress);
  messages.push_back(material);

  auto light = Make<I::PointLight>();
  light->address = LightAddress;
  light->colour = {20, 20, 20, 1};
  light->shape.value = 0.0f;  // a point: sphere diameter 0
  light->shape.samples = 1;
  messages.push_back(light);
  auto lightPlace = Make<I::SetTransform>();
  lightPlace->address = LightAddress;
  lightPlace->transform.rows[3] = {0, -2, 0.5f};
  messages.push_back(lightPlace);
  messages.push_back(UnderScene(LightAddress));

  if (options.withCamera) {
    auto camera = Make<I::Camera>();
    camera->address = CameraAddress;
    camera->position = {0, -4, 0};
    camera->direction = {0, 1, 0};
    camera->up = {0, 0, 1};
    camera->imagePlaneWidth = static_cast<float>(options.width) / static_cast<float>(options.height);
    messages.push_back(camera);
    messages.push_back(UnderScene(CameraAddress));
    auto active = Make<I::SetActiveCamera>();
    active->address = CameraAddress;
    messages.push_back(active);
  }

  messages.push_back(Make<I::Commit>());
  auto save = Make<I::SaveImageAs>();
  save->path = options.imagePath;
  save->continueApplying = true;
  save->exitAfterSave = true;
  messages.push_back(save);
  messages.push_back(Make<I::EndOfData>());
  return messages;
}

}  // namespace scene_client
