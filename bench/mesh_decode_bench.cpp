// Decoding a PolygonMesh message of about a million triangles from memory, against a memcpy
// of the same bytes into fresh storage.
#include <benchmark/benchmark.h>

#include "TimingReporter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/MemoryStreams.h"
#include "interface/Serialize.h"
#include "interface/commands/MessageTypeList.h"

namespace {

using namespace Orvex::Interface;

// A grid of 709 x 709 vertices: 1,002,528 triangles with normals, one texture channel,
// smoothing groups and a sub-mesh holding half of the faces.
std::vector<std::uint8_t> EncodedGridMesh() {
  // 709 vertices make 708 cells a side, each split into two triangles: 708 * 708 * 2 = 1,002,528.
  constexpr std::uint32_t side = 709;
  auto mesh = std::make_shared<PolygonMesh>();
  mesh->address = 5;
  std::vector<Point3>& uvs = mesh->textureChannels[0];
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      mesh->points.push_back({static_cast<float>(x), static_cast<float>(y), 0.01f * static_cast<float>((x * y) % 7)});
      mesh->normals.push_back({0, 0, 1});
      uvs.push_back({static_cast<float>(x) / side, static_cast<float>(y) / side, 1});
    }
  }
  for (std::uint32_t y = 0; y + 1 < side; ++y) {
    for (std::uint32_t x = 0; x + 1 < side; ++x) {
      // Vertices lie row by row, so the one above corner is corner + side. Both loops stop one
      // short of side, which keeps corner + side + 1 inside the points. For x = 0, y = 1 the
      // corner is 709 and the faces are (709, 710, 1418) and (710, 1419, 1418).
      const std::uint32_t corner = y * side + x;
      for (const IndexTriple& face : {IndexTriple{corner, corner + 1, corner + side},
                                      IndexTriple{corner + 1, corner + side + 1, corner + side}}) {
        // Points, normals and texture coordinates were pushed in step, so one index triple serves
        // all three.
        mesh->faces.push_back(face);
        mesh->normalFaces.push_back(face);
        mesh->textureFaces[0].push_back(face);
        mesh->smoothingGroups.push_back(1);
      }
    }
  }
  PolygonMesh::SubMesh half;
  half.address = 9;
  // Even indices pick the first triangle of each cell.
  for (SizeType face = 0; face < mesh->faces.size(); face += 2) half.faceIndices.push_back(face);
  mesh->subMeshes.push_back(std::move(half));

  Orvex::MemoryOutput out;
  SerializeMessage(std::shared_ptr<Subclassable>(mesh), out);
  return out.Bytes();
}

const std::vector<std::uint8_t>& Encoded() {
  // Built on the first call, which main makes before the benchmarks run, so no case times the
  // encoding.
  static const std::vector<std::uint8_t> bytes = EncodedGridMesh();
  return bytes;
}

void BM_MeshDecode(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = Encoded();
  for (auto _ : state) {
    Orvex::MemoryInput in(bytes);
    // A new empty pointer each round, so the decoder cannot refill an earlier mesh. Releasing the
    // decoded message falls inside the timed loop too.
    std::shared_ptr<Subclassable> message;
    SerializeMessage(message, in);
    benchmark::DoNotOptimize(message.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = Encoded();
  for (auto _ : state) {
    // Plain new[] leaves the bytes uninitialised; std::make_unique would zero them first and add a
    // second pass over the memory to the baseline.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.get());
    // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_MeshDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("mesh message: %zu bytes\n", Encoded().size());
  bench::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("mesh_decode", "memcpy", "BM_MeshDecode", "BM_Memcpy");
  benchmark::Shutdown();
  return 0;
}
