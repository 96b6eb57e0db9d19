// Scenes streamed to the renderer program started without a user interface: every node class
// finds its maker, a mesh-shaped point light renders as a point and says so once, and a shadow
// catcher floor is dark only where the shadow falls.
#include <FreeImage.h>

#include "corvane/ProgramRoad.h"
#include "corvane/SceneStream.h"
#include "interface/commands/MessageTypeList.h"
#include "scene-client/SampleScene.h"

namespace {

using namespace testing_support;
namespace I = Orvex::Interface;

// Serves both to create a node and to act on it: a PointLight and a later SetTransform with the
// same address concern the same node.
template <class T>
std::shared_ptr<T> At(std::int32_t address) {
  auto message = std::make_shared<T>();
  message->address = address;
  return message;
}

// Parent address 0 is the scene itself, so the nodes in these tests are numbered from higher
// values.
std::shared_ptr<I::SetParent> UnderScene(std::int32_t child) {
  auto message = std::make_shared<I::SetParent>();
  message->parent = 0;
  message->child = child;
  return message;
}

// Counts matches that do not overlap, since the search resumes behind each match. The part must
// not be empty, or the search would never advance.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The saved image as 8 bits a channel.
class Picture {
 public:
  // A file that is missing or is no PNG leaves bitmap_ null, which Loaded reports. The conversion
  // returns a separate bitmap, so the loaded one is released here and the converted one in the
  // destructor.
  explicit Picture(const fs::path& file) {
    if (FIBITMAP* const loaded = FreeImage_Load(FIF_PNG, file.c_str(), 0)) {
      bitmap_ = FreeImage_ConvertTo24Bits(loaded);
      FreeImage_Unload(loaded);
    }
  }
  ~Picture() {
    if (bitmap_ != nullptr) FreeImage_Unload(bitmap_);
  }
  // The class owns its bitmap, and a copy would release it a second time.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Has to be true before the size or the brightness is asked for, since those pass bitmap_ on
  // unchecked.
  bool Loaded() const { return bitmap_ != nullptr; }
  unsigned Width() const { return FreeImage_GetWidth(bitmap_); }
  unsigned Height() const { return FreeImage_GetHeight(bitmap_); }
  // Red + green + blue at (x, y), y counted from the top.
  float Brightness(unsigned x, unsigned y) const {
    // FreeImage counts rows from the bottom, hence the flip: in a picture 48 high, y = 0 reads row
    // 47. The sum runs from 0 to 765.
    RGBQUAD colour{};
    FreeImage_GetPixelColor(bitmap_, x, Height() - 1 - y, &colour);
    return static_cast<float>(colour.rgbRed + colour.rgbGreen + colour.rgbBlue);
  }

 private:
  FIBITMAP* bitmap_ = nullptr;
};

// Runs one scene through a fresh renderer process and keeps its exit code and log for the test to
// examine. Both are set only by Render.
class SceneRoad : public ProgramRoad {
 protected:
  // Starts the renderer, streams the messages and waits for both ends; a renderer that the
  // scene does not end is asked to quit once Result has arrived.
  StreamAnswer Render(const Messages& messages, bool sceneEndsRenderer) {
    // The instance name "roads" appears again in the stream's target and in the log's file name,
    // and the three must agree.
    Program renderer(BuildFolder / "corvane", {"--noui", "--instance-name", "roads"}, Environment(),
                     scratch / "corvane");
    EXPECT_TRUE(renderer.Started());
    StreamAnswer answer = StreamMessages(scratch / "runtime", "roads", messages, 150s);
    EXPECT_TRUE(answer.connected);
    // A missing Result also leads to the signal, because a renderer that did not get through the
    // scene may never reach the message that would end it.
    if (!answer.result || !sceneEndsRenderer) renderer.Signal(SIGTERM);
    exitCode = renderer.Wait(30s);
    // Read after the process has ended, so the log is complete.
    log = ReadFile(Product() / "roads-log.txt");
    return answer;
  }

  fs::path Image() const { return scratch / "image.png"; }

  int exitCode = -1;
  std::string log;
};

TEST_F(SceneRoad, EveryNodeClassFindsItsMaker) {
  Messages messages{std::make_shared<I::ClearScene>()};
  std::int32_t address = 100;
  // Gives each node the next free address, from 100 for the PolygonMesh to 128 for the
  // SketchUpBackground. The closing EndOfData is pushed directly because it is no node.
  const auto add = [&]<class T>(std::shared_ptr<T> message) {
    message->address = address++;
    messages.push_back(message);
  };
  add(std::make_shared<I::PolygonMesh>());
  add(std::make_shared<I::EmissivePolygonMesh>());
  add(std::make_shared<I::DuplicatePolygonMesh>());
  add(std::make_shared<I::Plane>());
  add(std::make_shared<I::Group>());
  add(std::make_shared<I::Camera>());
  add(std::make_shared<I::SectionPlane>());
  add(std::make_shared<I::PointLight>());
  add(std::make_shared<I::SpotLight>());
  add(std::make_shared<I::DirectionalLight>());
  add(std::make_shared<I::SkyLight>());
  add(std::make_shared<I::PortalLight>());
  add(std::make_shared<I::Materials::Kiv>());
  add(std::make_shared<I::Materials::MultiSub>());
  add(std::make_shared<I::Materials::DoubleSided>());
  add(std::make_shared<I::Materials::Matte>());
  add(std::make_shared<I::Materials::MatteShadow>());
  add(std::make_shared<I::Materials::Chalk>());
  add(std::make_shared<I::Maps::Checker>());
  add(std::make_shared<I::Maps::Texture2D>());
  add(std::make_shared<I::Maps::Noise>());
  add(std::make_shared<I::Maps::RgbMultiply>());
  add(std::make_shared<I::Maps::Mix>());
  add(std::make_shared<I::Maps::Mask>());
  add(std::make_shared<I::Maps::Exponential>());
  add(std::make_shared<I::Maps::GradientRamp>());
  add(std::make_shared<I::Maps::Constant>());
  add(std::make_shared<I::Maps::Sky>());
  add(std::make_shared<I::Maps::SketchUpBackground>());
  messages.push_back(std::make_shared<I::EndOfData>());

  // Nothing in this scene asks the renderer to exit, so Render has to end it with SIGTERM.
  const StreamAnswer answer = Render(messages, false);
  EXPECT_TRUE(answer.result) << answer.status;
  EXPECT_EQ(exitCode, 0) << ReadFile(scratch / "corvane.err");
  EXPECT_EQ(log.find("No node class is installed"), std::string::npos) << log;
}

// The scene client's lit quad, its point light given a triangle as its shape.
TEST_F(SceneRoad, AMeshShapedPointLightRendersAsAPointAndSaysSoOnce) {
  scene_client::SampleSceneOptions options;
  options.width = 64;
  options.height = 48;
  options.imagePath = Image().wstring();
  Messages messages = scene_client::SampleSceneMessages(options);
  for (const auto& message : messages) {
    // The sample scene is a list of mixed messages, so the light is found by its type and changed
    // in place before anything is sent.
    if (auto* const light = dynamic_cast<I::PointLight*>(message.get())) {
      I::Mesh triangle;
      triangle.points = {{0, 0, 0}, {0.2f, 0, 0}, {0, 0, 0.2f}};
      triangle.faces = {{0, 1, 2}};
      light->shape.value = triangle;
      light->shape.samples = 8;
    }
  }

  const StreamAnswer answer = Render(messages, true);
  EXPECT_TRUE(answer.result) << answer.status;
  EXPECT_EQ(exitCode, 0) << ReadFile(scratch / "corvane.err");
  // Exactly one line is expected although the light is sampled for many pixels.
  EXPECT_EQ(Count(log, "PointLight 12: a mesh emitter shape is not supported; the light shines from a point\n"), 1u)
      << log;
  EXPECT_EQ(log.find("Unrecoverable error"), std::string::npos) << log;
  const Picture picture(Image());
  ASSERT_TRUE(picture.Loaded()) << "no PNG at " << Image() << "\n" << log;
  // The centre shows the lit quad and the corner lies outside it. The margin of 30 on the 0 to 765
  // scale keeps an all-black or evenly filled picture from passing.
  EXPECT_GT(picture.Brightness(32, 24), picture.Brightness(0, 0) + 30);
}

// Seen from above: an 8 x 8 catcher floor at z = 0 in front of a white background, a small
// matte square at z = 1 and a point light above and to the side, so that the square's shadow
// falls beside it, around (-1, 0).
TEST_F(SceneRoad, AShadowCatcherFloorIsDarkOnlyWhereTheShadowFalls) {
  // Messages are applied in the order of this list: options and background first, then materials
  // ahead of the meshes that refer to them, and Commit before the image is saved.
  Messages messages{std::make_shared<I::ClearScene>()};
  auto image = std::make_shared<I::ImageOptions>();
  image->width = 64;
  image->height = 48;
  messages.push_back(image);
  auto trace = std::make_shared<I::TraceOptions>();
  trace->minSamples = 1;
  trace->maxSamples = 1;
  messages.push_back(trace);
  auto background = std::make_shared<I::GlobalBackgroundAttributes>();
  background->colour = {1, 1, 1, 1};
  messages.push_back(background);

  // Builds a square of two triangles that share the diagonal from corner 0 to corner 2. The
  // corners run counter-clockwise seen from above, matching the one upward normal that all six
  // normal indices refer to. Its single submesh covers both faces and carries the material's
  // address.
  const auto square = [](std::int32_t address, float half, float z, std::int32_t material) {
    auto mesh = At<I::PolygonMesh>(address);
    mesh->points = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    mesh->normals = {{0, 0, 1}};
    mesh->faces = {{0, 1, 2}, {0, 2, 3}};
    mesh->normalFaces = {{0, 0, 0}, {0, 0, 0}};
    mesh->textureChannels.clear();
    mesh->textureFaces.clear();
    mesh->smoothingGroups = {0, 0};
    I::PolygonMesh::SubMesh part;
    part.address = material;
    part.faceIndices = {0, 1};
    mesh->subMeshes = {part};
    return mesh;
  };
  auto catcher = At<I::Materials::MatteShadow>(10);
  catcher->shadowColour = {0, 0, 0, 1};
  messages.push_back(catcher);
  auto matte = std::make_shared<I::Materials::Matte>(I::Colour{0.8f, 0.8f, 0.8f, 1});
  matte->address = 11;
  messages.push_back(matte);
  // Mesh 20 is the floor, with half width 4 and catcher material 10; mesh 21 is the small square
  // at height 1, with half width 0.25 and matte material 11.
  for (const auto& [mesh, half, z, material] : {std::tuple{20, 4.0f, 0.0f, 10}, std::tuple{21, 0.25f, 1.0f, 11}}) {
    messages.push_back(square(mesh, half, z, material));
    messages.push_back(UnderScene(mesh));
    auto assigned = At<I::SetMaterial>(mesh);
    assigned->value = static_cast<std::uint32_t>(material);
    messages.push_back(assigned);
  }
  auto light = At<I::PointLight>(30);
  light->colour = {20, 20, 20, 1};
  light->shape.value = 0.0f;
  light->shape.samples = 1;
  messages.push_back(light);
  auto place = At<I::SetTransform>(30);
  // Row 3 holds the translation and puts the light at (2, 0, 3). A ray from there through the
  // square's centre (0, 0, 1) falls 2 while moving 2 to the left, so it meets the floor at (-1,
  // 0). The square's edges put the shadow between x = -1.375 and x = -0.625.
  place->transform.rows[3] = {2, 0, 3};
  messages.push_back(place);
  messages.push_back(UnderScene(30));
  auto camera = At<I::Camera>(40);
  camera->position = {0, 0, 6};
  camera->direction = {0, 0, -1};
  camera->up = {0, 1, 0};
  // From height 6 a plane 4/3 wide at unit distance covers 8 units of floor across 64 pixels,
  // which gives the 8 pixels a unit used for reading the picture.
  camera->imagePlaneWidth = 64.0f / 48.0f;
  messages.push_back(camera);
  messages.push_back(UnderScene(40));
  messages.push_back(At<I::SetActiveCamera>(40));
  messages.push_back(std::make_shared<I::Commit>());
  auto save = std::make_shared<I::SaveImageAs>();
  save->path = Image().wstring();
  save->continueApplying = true;
  // Lets the renderer end by itself after saving, which is why Render is told below that the scene
  // ends it.
  save->exitAfterSave = true;
  messages.push_back(save);
  messages.push_back(std::make_shared<I::EndOfData>());

  const StreamAnswer answer = Render(messages, true);
  EXPECT_TRUE(answer.result) << answer.status;
  EXPECT_EQ(exitCode, 0) << ReadFile(scratch / "corvane.err");
  EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
  const Picture picture(Image());
  ASSERT_TRUE(picture.Loaded()) << "no PNG at " << Image() << "\n" << log;
  ASSERT_EQ(picture.Width(), 64u);
  // World (x, y) on the floor to the pixel: 8 pixels a unit, x to the right, y up.
  const auto at = [&](float x, float y) {
    // For example, (-1, 0) becomes pixel (24, 24) and (3, 2) becomes pixel (56, 8).
    return picture.Brightness(static_cast<unsigned>(32 + 8 * x), static_cast<unsigned>(24 - 8 * y));
  };
  // The background as the floor shows it in full light.
  const float open = at(3.0f, 2.0f);
  EXPECT_GT(open, 300.0f);
  EXPECT_LT(at(-1.0f, 0.0f), 0.3f * open);  // in the shadow
  // These points surround the shadow on several sides. Two are close controls: (-1, 1.5) has the
  // shadow's x but lies beside it, and (-2.5, 0) lies past its far end. None is hidden by the
  // small square, which covers only about 0.3 units to each side of the centre.
  for (const auto& [x, y] : {std::pair{1.5f, 1.5f}, std::pair{1.0f, -1.5f}, std::pair{-2.5f, 2.0f},
                             std::pair{-1.0f, 1.5f}, std::pair{-2.5f, 0.0f}, std::pair{-3.5f, -2.5f}})
    EXPECT_GT(at(x, y), 0.9f * open) << x << ", " << y;
}

}  // namespace
