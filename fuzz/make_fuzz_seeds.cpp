// Writes the fuzz seed corpus into the folder given as the only argument: one file per message
// class with its defaults, a few messages with content, and one whole transfer.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "interface/MemoryStreams.h"
#include "interface/Serialize.h"
#include "interface/commands/MessageTypeList.h"
#include "interface/SampleMesh.h"

namespace {

using namespace Orvex::Interface;
using Messages = std::vector<std::shared_ptr<Subclassable>>;

// Puts the messages back to back into one buffer and writes it in one go, replacing a seed of the
// same name from an earlier run. A folder that does not exist gives false, not an exception,
// because the stream only records the failure.
bool Save(const std::string& folder, const std::string& name, const Messages& messages) {
  Orvex::MemoryOutput out;
  for (const auto& message : messages) SerializeMessage(message, out);
  std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.Bytes().data()), static_cast<std::streamsize>(out.Bytes().size()));
  return static_cast<bool>(file);
}


// A light with a one-triangle mesh nested inside its own message. The profile text stops after its
// TILT line, so it is not empty but holds no angles or values.
std::shared_ptr<Subclassable> ShapedLight() {
  auto light = std::make_shared<PointLight>();
  light->address = 4;
  Mesh shape;
  shape.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  shape.faces = {{0, 1, 2}};
  light->shape.value = shape;
  light->shape.samples = 64;
  light->iesProfile = "IESNA:LM-63-2002\nTILT=NONE\n";
  return light;
}

// The order matters twice: main numbers the content files by position, so content-0 is the mesh
// and content-7 the movie, and the transfer seed sends the messages in this same order.
Messages WithContent() {
  auto name = std::make_shared<SetName>();
  name->address = 2;
  name->name = "Camera01";
  auto material = std::make_shared<SetMaterial>();
  material->address = 2;
  material->value = 3u;
  auto texture = std::make_shared<Maps::Texture2D>();
  // Characters outside ASCII test the text conversion: the last one lies above U+FFFF, so it takes
  // four bytes in UTF-8 and a surrogate pair in UTF-16.
  texture->fileName = L"C:\\textures\\\u00e9t\u00e9\U0001F600.png";
  auto gamma = std::make_shared<ColourOptions>();
  gamma->kind = ColourOptions::GammaKind;
  auto lut = std::make_shared<ColourOptions>();
  lut->kind = ColourOptions::LutKind;
  lut->lutFile = L"film.cube";
  auto movie = std::make_shared<MakeMovie>();
  movie->path = L"out.wmv";
  movie->frames = {L"frame1.png", L"frame2.png"};
  return {sample::TriangleMesh(2, 3), ShapedLight(), name, material, texture, gamma, lut, movie};
}

// A renderable scene whose options a peer sent out of range: sample counts far below zero
// (the change road once cast -1.4e11 to 32 bits here) and not numbers, a filter of no width.
Messages OutOfRangeOptions() {
  auto trace = std::make_shared<TraceOptions>();
  // Below the 32-bit minimum of about -2.1e9, so a plain cast to int is undefined. The NaN on the
  // next line compares false with everything, so it can slip through a clamp made of comparisons.
  trace->minSamples = -8.6e9f;
  trace->maxSamples = std::numeric_limits<float>::quiet_NaN();
  trace->contrastThreshold = {-1.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.05f};
  auto filter = std::make_shared<Filter>();
  filter->filterType = 3;
  filter->filterSize = std::numeric_limits<float>::quiet_NaN();
  auto image = std::make_shared<ImageOptions>();
  image->width = 160;
  image->height = 120;
  auto camera = std::make_shared<Camera>();
  camera->address = 20;
  // The camera stands before these two messages in the list, so address 20 has been sent by the
  // time they name it.
  auto parent = std::make_shared<SetParent>();
  parent->parent = 0;
  parent->child = 20;
  auto active = std::make_shared<SetActiveCamera>();
  active->address = 20;
  return {std::make_shared<ClearScene>(), image, trace, filter, camera, parent, active, std::make_shared<Commit>()};
}

// Materials re-sent so that they name themselves and each other: clearing the scene frees them.
Messages MaterialCycles() {
  // Two rounds: materials 110, 111 and 120 are first sent pointing at the plain material 100, then
  // sent again under the same addresses. After the second round 110 holds itself, and 111 and 120
  // hold each other (111 to 120, 120 back to 111).
  auto matte = std::make_shared<Materials::Matte>();
  matte->address = 100;
  const auto multiSub = [](std::int32_t address, std::vector<std::uint32_t> parts) {
    auto m = std::make_shared<Materials::MultiSub>();
    m->address = address;
    m->subMaterials = std::move(parts);
    return m;
  };
  const auto doubleSided = [](std::int32_t address, std::uint32_t front, std::uint32_t back) {
    auto m = std::make_shared<Materials::DoubleSided>();
    m->address = address;
    m->frontMaterial = front;
    m->backMaterial = back;
    return m;
  };
  return {matte,
          multiSub(110, {100}),
          multiSub(111, {100}),
          doubleSided(120, 100, 100),
          multiSub(110, {110}),
          multiSub(111, {120}),
          doubleSided(120, 111, 100),
          std::make_shared<ClearScene>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool saved = true;
  // Type indices are counted from 1 here, so the last one equals the list's size. The skipped
  // index leaves a gap in the file names, and the number in each name stays the type index.
  for (std::int32_t index = 1; index <= static_cast<std::int32_t>(MessageTypeList::size); ++index) {
    if (index == 20) continue;
    // Unlike &&, the &= still calls Save after an earlier failure, so one bad file does not keep
    // the rest from being written.
    saved &= Save(folder, "default-" + std::to_string(index), {Subclassable::instantiate(index)});
  }
  const Messages content = WithContent();
  for (std::size_t i = 0; i < content.size(); ++i) saved &= Save(folder, "content-" + std::to_string(i), {content[i]});
  // Eleven messages in all: the clear, the eight content messages, the commit and the end mark.
  Messages transfer = {std::make_shared<ClearScene>()};
  transfer.insert(transfer.end(), content.begin(), content.end());
  transfer.push_back(std::make_shared<Commit>());
  transfer.push_back(std::make_shared<EndOfData>());
  saved &= Save(folder, "transfer", transfer);
  saved &= Save(folder, "out-of-range-options", OutOfRangeOptions());
  saved &= Save(folder, "material-cycles", MaterialCycles());
  if (!saved) std::fprintf(stderr, "make_fuzz_seeds: cannot write to %s\n", folder.c_str());
  return saved ? 0 : 1;
}
