// Sample allocation on all workers at once, shaped like a tracing pass: each worker traces
// a batch of primary samples, whose shading trees (a few to a few dozen records of tens to
// hundreds of bytes) stay alive until the batch is collapsed and released tree by tree,
// children first. Through a pass heap's SampleAllocator, and the same with malloc and free.
#include "foundation/ParallelFor.h"
#include "foundation/SampleAllocator.h"
#include "foundation/Team.h"

#include <benchmark/benchmark.h>

#include "TimingReporter.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBatchesPerTask = 40;
constexpr int kTreesPerBatch = 256;
constexpr unsigned kLargestTree = 43;
constexpr std::array<std::size_t, 8> kSampleBytes{48, 64, 96, 112, 144, 200, 256, 320};

// The same tree shapes and sizes for both contenders.
template <class Allocate, class Release>
void TraceBatches(std::uint64_t task, Allocate allocate, Release release)
{
    std::vector<void*> batch(kTreesPerBatch * kLargestTree);
    std::array<unsigned, kTreesPerBatch> treeSizes;
    std::uint32_t state = static_cast<std::uint32_t>(task) * 2654435761u + 1;
    for (int b = 0; b < kBatchesPerTask; ++b) {
        for (int t = 0; t < kTreesPerBatch; ++t) {
            state = state * 1664525u + 1013904223u;
            treeSizes[t] = 4 + (state >> 26) % (kLargestTree - 3);
            void** const tree = &batch[t * kLargestTree];
            for (unsigned k = 0; k < treeSizes[t]; ++k) {
                tree[k] = allocate(kSampleBytes[(state >> (k % 24)) % kSampleBytes.size()]);
                std::memset(tree[k], static_cast<int>(k), 16);  // a sample writes its header
            }
        }
        for (int t = 0; t < kTreesPerBatch; ++t) {
            void** const tree = &batch[t * kLargestTree];
            for (unsigned k = treeSizes[t]; k-- > 0;)  // children before parents
                release(tree[k]);
        }
    }
}

std::uint64_t Tasks()
{
    return Orvex::GetProcessorCount() * 4;
}

void SampleAllocatorOnPassHeap(benchmark::State& state)
{
    for (auto _ : state) {
        const std::shared_ptr<Orvex::Heap> pass = Orvex::Heap::Create();  // one tracing pass
        Orvex::ParallelForDynamic(Tasks(), [&](std::uint64_t task) {
            Orvex::SampleAllocator allocator(pass);
            TraceBatches(
                task, [&](std::size_t bytes) { return allocator.Allocate(bytes); },
                [&](void* block) { allocator.Free(block); });
        });
        benchmark::DoNotOptimize(pass->BytesFreed());
    }
}

void MallocAndFree(benchmark::State& state)
{
    for (auto _ : state) {
        Orvex::ParallelForDynamic(Tasks(), [&](std::uint64_t task) {
            TraceBatches(
                task, [](std::size_t bytes) { return std::malloc(bytes); }, [](void* block) { std::free(block); });
        });
    }
}

BENCHMARK(SampleAllocatorOnPassHeap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(MallocAndFree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("sample_alloc", "malloc", "SampleAllocatorOnPassHeap", "MallocAndFree");
    benchmark::Shutdown();
    return 0;
}
