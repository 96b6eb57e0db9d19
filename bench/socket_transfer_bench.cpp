// A gibibyte of mesh messages from a client end to the server end of the socket transport,
// written message by message and decoded by the renderer's read loop, against a plain copy
// of the same bytes through a socketpair with the kernel's default buffers.
#include <benchmark/benchmark.h>

#include "TimingReporter.h"
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interface/LocalInterfaceReader.h"
#include "interface/MemoryStreams.h"
#include "interface/NamedPipeIO.h"
#include "interface/Serialize.h"
#include "interface/Watchword.h"
#include "interface/commands/MessageTypeList.h"
#include "platform/SocketFd.h"

namespace {

using namespace Orvex::Interface;

constexpr std::uint64_t TotalBytes = std::uint64_t{1} << 30;
// The plain copy moves 64 KiB per call.
constexpr std::size_t CopyChunk = std::size_t{1} << 16;

// A grid of 160 x 160 vertices (50,562 triangles) with normals, one texture channel,
// smoothing groups and a sub-mesh: about 2.5 MB on the wire.
std::shared_ptr<PolygonMesh> GridMesh() {
  constexpr std::uint32_t side = 160;
  auto mesh = std::make_shared<PolygonMesh>();
  mesh->address = 5;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      mesh->points.push_back({static_cast<float>(x), static_cast<float>(y), 0.01f * static_cast<float>((x * y) % 7)});
      mesh->normals.push_back({0, 0, 1});
      mesh->textureChannels[0].push_back({static_cast<float>(x) / side, static_cast<float>(y) / side, 1});
    }
  }
  PolygonMesh::SubMesh half;
  for (std::uint32_t y = 0; y + 1 < side; ++y) {
    for (std::uint32_t x = 0; x + 1 < side; ++x) {
      const std::uint32_t corner = y * side + x;
      for (const IndexTriple& face : {IndexTriple{corner, corner + 1, corner + side},
                                      IndexTriple{corner + 1, corner + side + 1, corner + side}}) {
        if (mesh->faces.size() % 2 == 0) half.faceIndices.push_back(mesh->faces.size());
        mesh->faces.push_back(face);
        mesh->normalFaces.push_back(face);
        mesh->textureFaces[0].push_back(face);
        mesh->smoothingGroups.push_back(1);
      }
    }
  }
  mesh->subMeshes.push_back(std::move(half));
  return mesh;
}

const std::shared_ptr<PolygonMesh>& Mesh() {
  static const std::shared_ptr<PolygonMesh> mesh = GridMesh();
  return mesh;
}

// Watchword, as many meshes as make up a gibibyte, EndOfData: what the client end sends.
const std::vector<std::uint8_t>& WireBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    Orvex::MemoryOutput one;
    SerializeMessage(Mesh(), one);
    Orvex::MemoryOutput all;
    Watchword<65>::serialize(all);
    for (std::uint64_t sent = 0; sent < TotalBytes; sent += one.Bytes().size())
      all.transfer(one.Bytes().data(), one.Bytes().size());
    SerializeMessage(std::make_shared<EndOfData>(), all);
    return all.Bytes();
  }();
  return bytes;
}

std::uint64_t MeshCount() {
  Orvex::MemoryOutput one;
  SerializeMessage(Mesh(), one);
  return (TotalBytes + one.Bytes().size() - 1) / one.Bytes().size();
}

// Receives the messages and lets them go, as a render side that keeps nothing.
class DiscardingInterface final : public Orvex::OrvexInterface {
 public:
  void Push(std::shared_ptr<Subclassable> message) override { benchmark::DoNotOptimize(message.get()); }
  void Flush() override {}
};

void SocketTransport(benchmark::State& state) {
  char folder[] = "/tmp/corvane-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  const std::uint64_t meshes = MeshCount();
  {
    Orvex::NamedPipeIO server(Orvex::NamedPipeIO::Role::Server, nullptr, L"bench");
    for (auto _ : state) {
      std::thread client([meshes] {
        Orvex::NamedPipeIO connection(Orvex::NamedPipeIO::Role::Client, nullptr, L"bench");
        for (std::uint64_t i = 0; i < meshes; ++i) connection.WriteMessage(Mesh());
        connection.WriteMessage(std::make_shared<EndOfData>());
        connection.Flush();
      });
      if (!server.Connect()) state.SkipWithError("no client");
      Watchword<65>::serialize(server.Input());
      DiscardingInterface discard;
      Orvex::LocalInterfaceReader reader(server, server.Input(), discard);
      if (!reader.ReadMessages()) state.SkipWithError("transfer failed");
      server.Disconnect();
      client.join();
    }
  }
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * WireBytes().size()));
}

void RawSocketpair(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = WireBytes();
  for (auto _ : state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) state.SkipWithError("no socketpair");
    platform::UniqueFd reading(fds[0]);
    platform::UniqueFd writing(fds[1]);
    std::thread writer([&] {
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t sent = ::send(writing.Get(), bytes.data() + at, std::min(CopyChunk, bytes.size() - at), MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += static_cast<std::size_t>(sent);
      }
      writing.Reset();
    });
    std::vector<std::uint8_t> sink(CopyChunk);
    std::size_t received = 0;
    for (ssize_t n; (n = ::recv(reading.Get(), sink.data(), sink.size(), 0)) > 0;) received += static_cast<std::size_t>(n);
    writer.join();
    if (received != bytes.size()) state.SkipWithError("short copy");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// Repeated and interleaved, so that a busy machine slows both alike; the fastest run counts.
void Timed(benchmark::internal::Benchmark* bench) {
  bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ComputeStatistics("min", Fastest);
}

BENCHMARK(SocketTransport)->Apply(Timed);
BENCHMARK(RawSocketpair)->Apply(Timed);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  WireBytes();  // built before any timing
  bench::TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("socket_transfer", "raw", "SocketTransport", "RawSocketpair");
  benchmark::Shutdown();
  return 0;
}
