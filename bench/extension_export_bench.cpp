// A polygon mesh of about a million triangles through the extension's exporter (send filter,
// serialisation, pipe client) with a Commit, until the renderer's end has decoded the Commit,
// against the same bytes, serialised beforehand, written to the socket directly. The Ruby
// case hands the same grid to the module's methods one triangle object at a time, as the
// scripts do, and finishes the mesh; its yardstick is the bytes of what that sends.
#include <ruby.h>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <typeinfo>

#include "CorvaneRubyExporter/RubyExporter.h"
#include "CorvaneRubyExporter/SceneMesh.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "TimingReporter.h"
#include "interface/MemoryStreams.h"
#include "interface/MessageTypeRegistry.h"
#include "interface/NamedPipeIO.h"
#include "interface/Serialize.h"
#include "interface/Watchword.h"
#include "interface/commands/MessageTypeList.h"

namespace {

using namespace Orvex::Interface;

constexpr std::uint32_t side = 709;

// 709 x 709 vertices: 1,002,528 triangles with normals and one texture channel.
std::shared_ptr<PolygonMesh> MillionTriangles() {
  auto mesh = std::make_shared<PolygonMesh>();
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      mesh->points.push_back({static_cast<float>(x), static_cast<float>(y), 0.01f * static_cast<float>((x * y) % 7)});
      mesh->normals.push_back({0, 0, 1});
      mesh->textureChannels[0].push_back({static_cast<float>(x) / side, static_cast<float>(y) / side, 1});
    }
  }
  for (std::uint32_t y = 0; y + 1 < side; ++y) {
    for (std::uint32_t x = 0; x + 1 < side; ++x) {
      const std::uint32_t corner = y * side + x;
      for (const IndexTriple& face : {IndexTriple{corner, corner + 1, corner + side},
                                      IndexTriple{corner + 1, corner + side + 1, corner + side}}) {
        mesh->faces.push_back(face);
        mesh->normalFaces.push_back(face);
        mesh->textureFaces[0].push_back(face);
        mesh->smoothingGroups.push_back(1);
      }
    }
  }
  return mesh;
}

const std::shared_ptr<PolygonMesh>& Mesh() {
  static const std::shared_ptr<PolygonMesh> mesh = MillionTriangles();
  return mesh;
}

// The renderer's end: decodes every message of one client and releases the waiting side at
// each Commit.
class DecodingRenderer {
 public:
  DecodingRenderer() : server_(Orvex::NamedPipeIO::Role::Server, nullptr, L"") {
    thread_ = std::thread([this] {
      static const std::int32_t commit = MessageTypeRegistry::Instance().IndexOf(typeid(Commit));
      if (!server_.Connect()) return;
      try {
        Watchword<65>::serialize(server_.Input());
        for (;;) {
          std::shared_ptr<Subclassable> message;
          SerializeMessage(message, server_.Input());
          if (message->typeIndex == commit) committed_.release();
        }
      } catch (const std::exception&) {
        committed_.release();
      }
    });
  }
  ~DecodingRenderer() {
    server_.Cancel();
    thread_.join();
  }

  void WaitForCommit() { committed_.acquire(); }

 private:
  Orvex::NamedPipeIO server_;
  std::binary_semaphore committed_{0};
  std::thread thread_;
};

void UseScratchRuntimeFolder() {
  static char folder[] = "/tmp/corvane-bench-XXXXXX";
  static const bool made = ::mkdtemp(folder) != nullptr && ::setenv("XDG_RUNTIME_DIR", folder, 1) == 0;
  benchmark::DoNotOptimize(made);
}

void ExporterSendAndCommit(benchmark::State& state) {
  UseScratchRuntimeFolder();
  Mesh();
  DecodingRenderer renderer;
  Orvex::RubyExporter exporter;
  exporter.Connect(std::nullopt);
  std::int32_t address = 1;
  for (auto _ : state) {
    // A new address each time, so that the send filter hashes and passes the mesh.
    Mesh()->address = address++;
    exporter.Send(Mesh());
    exporter.Commit();
    renderer.WaitForCommit();
  }
  exporter.Disconnect();
}

void RawBytesToSocket(benchmark::State& state) {
  UseScratchRuntimeFolder();
  Orvex::MemoryOutput wire;
  SerializeMessage(Mesh(), wire);
  SerializeMessage(std::make_shared<Commit>(), wire);
  DecodingRenderer renderer;
  Orvex::NamedPipeIO client(Orvex::NamedPipeIO::Role::Client, nullptr, L"");
  for (auto _ : state) {
    client.Output().transfer(wire.Bytes().data(), wire.Bytes().size());
    client.Flush();
    renderer.WaitForCommit();
  }
}

// The grid's triangles as the scripts' objects, built once: vertex arrays are shared, every
// triangle has its own corner lists. The same material throughout, the back as the front.
const char* const RubyGrid = R"RUBY(
  side = SIDE
  vertices = Array.new(side * side) { |i| [(i % side).to_f, (i / side).to_f, 0.01 * (((i % side) * (i / side)) % 7)] }
  uvs = Array.new(side * side) { |i| [(i % side).to_f / side, (i / side).to_f / side, 1.0] }
  normals = [[0.0, 0.0, 1.0]] * 3
  $triangles = []
  (side - 1).times do |y|
    (side - 1).times do |x|
      c = y * side + x
      [[c, c + 1, c + side], [c + 1, c + side + 1, c + side]].each do |corners|
        t = Object.new
        t.instance_variable_set(:@points, corners.map { |k| vertices[k] })
        t.instance_variable_set(:@normals, normals)
        t.instance_variable_set(:@uvs, corners.map { |k| uvs[k] })
        t.instance_variable_set(:@back_uvs, t.instance_variable_get(:@uvs))
        t.instance_variable_set(:@frontScaleUVW, nil)
        t.instance_variable_set(:@backScaleUVW, nil)
        t.instance_variable_set(:@doubleMatItemID, 3)
        $triangles << t
      end
    end
  end
  $user = Object.new.extend(Corvane::RubyExtension)
)RUBY";

// The same grid as native triangles.
std::vector<CorvaneRubyExtension::SceneTriangle> GridTriangles() {
  const auto vertex = [](std::uint32_t i) {
    const std::uint32_t x = i % side, y = i / side;
    return Point3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(0.01 * ((x * y) % 7))};
  };
  const auto uv = [](std::uint32_t i) {
    return Point3{static_cast<float>(static_cast<double>(i % side) / side),
                  static_cast<float>(static_cast<double>(i / side) / side), 1.0f};
  };
  std::vector<CorvaneRubyExtension::SceneTriangle> triangles;
  triangles.reserve(2 * (side - 1) * (side - 1));
  for (std::uint32_t y = 0; y + 1 < side; ++y) {
    for (std::uint32_t x = 0; x + 1 < side; ++x) {
      const std::uint32_t c = y * side + x;
      for (const IndexTriple& face : {IndexTriple{c, c + 1, c + side}, IndexTriple{c + 1, c + side + 1, c + side}}) {
        CorvaneRubyExtension::SceneTriangle& triangle = triangles.emplace_back();
        const std::uint32_t corners[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k)
          triangle.corners[k] = {vertex(corners[k]), {0, 0, 1}, uv(corners[k]), uv(corners[k])};
        triangle.materialId = 3;
      }
    }
  }
  return triangles;
}

// The module's methods on the submodule, with the scripts' error classes from a scratch
// plug-in tree, and the grid's objects.
bool DefineModuleAndGrid() {
  static const bool defined = [] {
    char pattern[] = "/tmp/corvane-bench-plugins-XXXXXX";
    const std::filesystem::path loader = ::mkdtemp(pattern);
    const std::filesystem::path scripts = loader / "Corvane/Plugins/Corvane";
    std::filesystem::create_directories(scripts);
    std::ofstream(scripts / "CVErrorClasses.rb")
        << "module Corvane\n  %w[CVIOError CVInvalidResolutionError CVSectionPlaneError CVUserCancelledException "
           "CVUnknownException CVFileAccessError CVCPPException].each { |n| const_set(n, Class.new(StandardError)) }\nend\n";
    int state = 0;
    rb_eval_string_protect(("module Corvane; LOADER_DIR = '" + loader.string() + "'; end").c_str(), &state);
    if (state == 0) rb_protect([](VALUE) { DefineRubyInterface(RubyRegistry::Instance()); return Qnil; }, Qnil, &state);
    std::string grid = RubyGrid;
    grid.replace(grid.find("SIDE"), 4, std::to_string(side));
    if (state == 0) rb_eval_string_protect(grid.c_str(), &state);
    std::filesystem::remove_all(loader);
    return state == 0;
  }();
  return defined;
}

void RubyMeshSendAndCommit(benchmark::State& state) {
  UseScratchRuntimeFolder();
  if (!DefineModuleAndGrid()) {
    state.SkipWithError("the module's Ruby interface could not be defined");
    return;
  }
  DecodingRenderer renderer;
  Orvex::GetExporter().Connect(std::nullopt);
  std::int32_t address = 1;
  for (auto _ : state) {
    const std::string id = std::to_string(address++);
    int failed = 0;
    rb_eval_string_protect(("$user.CorvaneAddPolygonMesh(" + id + ", false); $triangles.each { |t| " +
                            "$user.CorvaneAddTriangleToMesh(" + id + ", t) }; $user.CorvaneFinishPolygonMesh(" + id +
                            "); $user.CorvaneCommit")
                               .c_str(),
                           &failed);
    if (failed != 0) {
      state.SkipWithError("the Ruby export raised");
      break;
    }
    renderer.WaitForCommit();
  }
  rb_eval_string_protect("$user.CorvaneClearPolygonMeshes", nullptr);
  Orvex::GetExporter().Disconnect();
}

// What the Ruby case sends for one mesh: the assembled mesh, its multi-material, the
// double-sided flag and material, and the Commit.
void RawRubyMeshBytesToSocket(benchmark::State& state) {
  UseScratchRuntimeFolder();
  Orvex::MemoryOutput wire;
  {
    CorvaneRubyExtension::SceneMesh mesh(1, false);
    for (const auto& triangle : GridTriangles()) mesh.AddTriangle(triangle);
    mesh.Assemble();
    mesh.Internals().record->address = 1;
    SerializeMessage(CorvaneRubyExtension::MeshRecordMessage(mesh), wire);
  }
  auto multiSub = std::make_shared<Materials::MultiSub>();
  multiSub->address = 65536;
  multiSub->subMaterials = {3};
  SerializeMessage(multiSub, wire);
  auto doubleSided = std::make_shared<SetDoubleSided>();
  doubleSided->address = 1;
  doubleSided->value = true;
  SerializeMessage(doubleSided, wire);
  auto material = std::make_shared<SetMaterial>();
  material->address = 1;
  material->value = 65536;
  SerializeMessage(material, wire);
  SerializeMessage(std::make_shared<Commit>(), wire);
  DecodingRenderer renderer;
  Orvex::NamedPipeIO client(Orvex::NamedPipeIO::Role::Client, nullptr, L"");
  for (auto _ : state) {
    client.Output().transfer(wire.Bytes().data(), wire.Bytes().size());
    client.Flush();
    renderer.WaitForCommit();
  }
}

BENCHMARK(ExporterSendAndCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawBytesToSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RubyMeshSendAndCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(RawRubyMeshBytesToSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The module's methods run inside an interpreter of this process, as inside the host.
  ruby_sysinit(&argc, &argv);
  RUBY_INIT_STACK;
  ruby_init();
  char program[] = "ruby", evaluate[] = "-e", nothing[] = "";
  char* options[] = {program, evaluate, nothing, nullptr};
  ruby_options(3, options);
  benchmark::Initialize(&argc, argv);
  bench::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("mesh_export", "raw_export", "ExporterSendAndCommit", "RawBytesToSocket");
  reporter.PrintRatio("mesh_export_ruby", "raw_export", "RubyMeshSendAndCommit", "RawRubyMeshBytesToSocket");
  benchmark::Shutdown();
  ruby_cleanup(0);
  return 0;
}
