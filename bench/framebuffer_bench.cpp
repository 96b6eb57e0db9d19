// The sample tracer and the pixel store on all workers: 4 million positions of a 1000 x 1000
// region whose pixels already hold a sample (so no first-sample stamps), traced through a
// scene in which every ray ends in a background sample, each sample filed, evaluated and
// collapsed in its pixel. The yardstick traces the same rays in 4-ray packets with the same
// trace context and scene on as many threads and adds each colour to a per-pixel array.
// Both cameras: perspective (mixed-sign packets) and parallel (shared-sign packets). Both loops
// hand out runs of positions as a tracing pass does, so that a slower processor takes fewer.
#include "../tests/framebuffer/BackgroundScene.h"

#include "foundation/ImagePlaneSampleGenerator.h"
#include "foundation/ParallelFor.h"
#include "foundation/RayPacket4.h"
#include "foundation/SampleAllocator.h"
#include "foundation/Team.h"
#include "foundation/TraceContext.h"
#include "framebuffer/FrameBuffer.h"
#include "framebuffer/FrameBufferStore.h"
#include "framebuffer/SampleTracer.h"
#include "scene/Camera.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneNodeRef.h"

#include <benchmark/benchmark.h>

#include "StoredSampleBytes.h"
#include "TimingReporter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace Orvex;

constexpr std::uint32_t kSide = 1000;
constexpr std::uint64_t kPerPixel = 4;
constexpr std::uint64_t kPositions = kSide * kSide * kPerPixel;

// The framebuffer, its first samples and the positions, built once for every case.
struct World {
    World()
    {
        scene.counting = false;
        DistributeSamples(frameBuffer, kSide, kSide, Pixel::Region(0, 0, kSide, kSide));
        positions.reserve(kPositions);
        for (std::uint64_t y = 0; y < kSide; ++y)
            for (std::uint64_t x = 0; x < kSide; ++x)
                for (std::uint32_t k = 0; k < kPerPixel; ++k)
                    positions.push_back(JitterInPixel(x, y, kSide, kSide, k));
        Grid<PixelSample>& pixels = frameBuffer.GetPixels();
        for (std::uint64_t i = 0; i < pixels.GetCellCount(); ++i)
            pixels.Data()[i].AddSample(StoredSample{pixels.Data()[i].centre, Colour(0.5f), false});
    }

    // Back to one sample per pixel.
    void DropTracedSamples()
    {
        PixelSample* const cells = frameBuffer.GetPixels().Data();
        ParallelFor(0, frameBuffer.GetPixels().GetCellCount(),
                    [cells](std::uint64_t i) { cells[i].samples.resize(1); });
    }

    void UseCamera(bool parallel)
    {
        scene.parallel = parallel;
        scene.parallelDirection = {0.0f, 0.0f, -1.0f};
        if (parallel)
            SetActiveCamera(*parallelCamera);
        else
            ClearActiveCamera();
        SetSkipWait(false);
    }

    test::BackgroundScene scene;
    FrameBuffer frameBuffer;
    std::vector<Vector2> positions;
    updateable_ptr<Camera, SceneNode> parallelCamera =
        MakeNode<Camera>(Point(), Vector3(0, 1, 0), Vector3(0, 0, -1), 1.0f, 1.0f, 1.0f, 1.0f, Camera::Parallel);
};

World& GetWorld()
{
    static World world;
    return world;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t bytesPerSample = 0;

// body(i) for every position, in runs of whole pixels handed out one at a time.
constexpr std::uint64_t kRun = 64;
static_assert(kRun % kPerPixel == 0 && kPositions % kRun == 0);
void ForEachPosition(const std::function<void(std::uint64_t)>& body)
{
    ParallelForDynamic(kPositions / kRun, [&](std::uint64_t run) {
        for (std::uint64_t i = run * kRun; i < (run + 1) * kRun; ++i)
            body(i);
    });
}

void TraceThroughStore(benchmark::State& state, bool parallel)
{
    World& world = GetWorld();
    world.UseCamera(parallel);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            SampleTracer tracer(world.frameBuffer, TraceContext(), Heap::Create());
            ForEachPosition([&](std::uint64_t i) { tracer.Trace(world.positions[i]); });
        }
        state.SetIterationTime(Seconds(start));

        bytesPerSample = bench::StoredSampleBytes(world.frameBuffer.GetPixels());
        world.DropTracedSamples();
    }
}

// Four rays waiting for their packet on one worker, lines apart from the next worker's: sharing
// a line made the yardstick take 40 or 80 ms, by where the workers happened to lie.
struct alignas(64) PlainWorker {
    explicit PlainWorker(const std::shared_ptr<Heap>& heap) : allocator(heap) { context.PushAllocator(&allocator); }

    SampleAllocator allocator;
    TraceContext context;
    std::array<std::optional<PrimaryEyeRay>, 4> rays;
    std::array<Sample*, 4> results{};
    std::array<std::uint64_t, 4> pixels{};
    int count = 0;
};

void PlainAccumulate(benchmark::State& state, bool parallel)
{
    World& world = GetWorld();
    world.UseCamera(parallel);
    std::vector<Colour> sums(static_cast<std::size_t>(kSide) * kSide);
    for (auto _ : state) {
        const std::shared_ptr<Heap> heap = Heap::Create();
        std::vector<std::unique_ptr<PlainWorker>> workers(GetProcessorCount());
        for (auto& worker : workers)
            worker = std::make_unique<PlainWorker>(heap);
        TraceServices& services = GetTraceServices();
        const SampleContext evaluation;

        const auto start = std::chrono::steady_clock::now();
        // Each run is a whole number of pixels, so no two workers add to one pixel.
        ForEachPosition([&](std::uint64_t i) {
            PlainWorker& w = *workers[static_cast<std::size_t>(CurrentWorkerIndex())];
            const Vector2& position = world.positions[i];
            const int k = w.count;
            w.rays[k].emplace(Point(), Vector3());
            services.GeneratePrimaryRay(*w.rays[k], position);
            w.results[k] = nullptr;
            w.rays[k]->SetOwner(nullptr, &w.results[k]);
            w.pixels[k] = static_cast<std::uint64_t>(position.x * kSide) +
                          (kSide - 1 - static_cast<std::uint64_t>(position.y * kSide)) * kSide;
            if (++w.count < 4)
                return;
            w.count = 0;
            RayPacket4 packet(&*w.rays[0], &*w.rays[1], &*w.rays[2], &*w.rays[3], !parallel);
            w.context.TracePacket(packet);
            for (int r = 0; r < 4; ++r) {
                const Colour c = w.results[r]->GetColour(evaluation);
                Colour& sum = sums[w.pixels[r]];
                sum.r += c.r;
                sum.g += c.g;
                sum.b += c.b;
                sum.a += c.a;
                w.results[r]->ReleaseTo(w.allocator);
                w.rays[r].reset();
            }
        });
        state.SetIterationTime(Seconds(start));
        benchmark::DoNotOptimize(sums.data());
    }
}

void TraceStorePerspective(benchmark::State& state) { TraceThroughStore(state, false); }
void TraceStoreParallel(benchmark::State& state) { TraceThroughStore(state, true); }
void PlainAccumulatePerspective(benchmark::State& state) { PlainAccumulate(state, false); }
void PlainAccumulateParallel(benchmark::State& state) { PlainAccumulate(state, true); }

BENCHMARK(TraceStorePerspective)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Repetitions(5)->ComputeStatistics("min", bench::Fastest);
BENCHMARK(PlainAccumulatePerspective)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Repetitions(5)->ComputeStatistics("min", bench::Fastest);
BENCHMARK(TraceStoreParallel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Repetitions(5)->ComputeStatistics("min", bench::Fastest);
BENCHMARK(PlainAccumulateParallel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Repetitions(5)->ComputeStatistics("min", bench::Fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("trace_store_perspective", "plain_accumulate", "TraceStorePerspective",
                        "PlainAccumulatePerspective");
    reporter.PrintRatio("trace_store_parallel", "plain_accumulate", "TraceStoreParallel", "PlainAccumulateParallel");
    std::printf("store_bytes_per_sample=%llu\n", static_cast<unsigned long long>(bytesPerSample));
    benchmark::Shutdown();
    return 0;
}
