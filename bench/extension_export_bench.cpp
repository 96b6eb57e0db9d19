// A polygon mesh of about a million triangles through the extension's exporter (send filter,
// serialisation, pipe client) with a Commit, until the renderer's end has decoded the Commit,
// against the same bytes, serialised beforehand, written to the socket directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <thread>
#include <typeinfo>

#include "CorvaneRubyExporter/RubyExporter.h"
#include "TimingReporter.h"
#include "interface/MemoryStreams.h"
#include "interface/MessageTypeRegistry.h"
#include "interface/NamedPipeIO.h"
#include "interface/Serialize.h"
#include "interface/Watchword.h"
#include "interface/commands/MessageTypeList.h"

namespace {

using namespace Orvex::Interface;

// 709 x 709 vertices: 1,002,528 triangles with normals and one texture channel.
std::shared_ptr<PolygonMesh> MillionTriangles() {
  constexpr std::uint32_t side = 709;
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

BENCHMARK(ExporterSendAndCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawBytesToSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("mesh_export", "raw_export", "ExporterSendAndCommit", "RawBytesToSocket");
  benchmark::Shutdown();
  return 0;
}
