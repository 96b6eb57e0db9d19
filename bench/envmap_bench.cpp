// Drawing sky directions from a 1024 x 1024 environment map's distribution against drawing
// as many uniform sphere directions from the same per-worker generators into the same
// receiver, on every worker.
#include "TimingReporter.h"

#include "foundation/ParallelFor.h"
#include "foundation/Team.h"
#include "foundation/WorkerGenerators.h"
#include "lights/EnvironmentMapSampler.h"
#include "maps/ColourMap2D.h"
#include "scene/SceneNodeRef.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Orvex;

namespace {

// 2^20 draws per iteration, shared by all workers. It is a multiple of kPerCall, so it splits into
// exactly 32768 calls.
constexpr std::uint64_t kDraws = 1 << 20;
constexpr std::uint64_t kPerCall = 32;  // about one shading point's sky samples

// A sky-like map: a gradient from the horizon up, a bright sun disc, a dark ground.
class GradientSky final : public ColourMap2D {
public:
    Colour GetColour(const ShadingContext& context) const override
    {
        const TextureCoordinate c = context.GetTextureCoordinate(0);
        if (c.v < 0.5f)
            return {0.05f, 0.04f, 0.03f, 1.0f};
        // The disc has radius 0.02 in texture coordinates, the root of 0.0004, or about 20 texels
        // of the 1024.
        const float du = c.u - 0.3f, dv = c.v - 0.8f;
        if (du * du + dv * dv < 0.0004f)
            return {500.0f, 480.0f, 450.0f, 1.0f};
        return {0.3f + c.v, 0.5f + c.v, 1.0f, 1.0f};
    }
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 1024; }
};

// Keeps a running sum so that no draw is optimised away.
class SumReceiver final : public EnvironmentMapSampler::SampleReceiver {
public:
    void Receive(const EnvironmentMapSampler::Sample& s) override
    {
        sum += s.direction.x + s.direction.y + s.direction.z + s.pdf + s.colour.r;
    }
    float sum = 0.0f;
};

// The first call builds both statics and later calls return the same sampler. The map is declared
// first because the sampler is constructed from it, and so it is also destroyed last.
const EnvironmentMapSampler& Sampler()
{
    static const auto map = MakeNode<GradientSky>();
    static const EnvironmentMapSampler sampler(*map);
    return sampler;
}

// Runs draw concurrently on the workers, each with its own receiver. Every call of draw must
// deliver kPerCall samples, or the item count set at the end is wrong.
template <class Draw>
void OnAllWorkers(benchmark::State& state, Draw draw)
{
    const std::uint64_t workers = GetTeam().GetWorkerCount();
    // Slots lie 16 floats, or 64 bytes, apart, so that no two workers write to the same 64-byte
    // cache line.
    std::vector<float> sums(workers * 16);
    for (auto _ : state) {
        ParallelFor(0, workers, [&](std::uint64_t w) {
            SumReceiver receiver;
            // Workers take calls in turn: with 4 workers, worker 1 starts at 32 and goes on to
            // 160, 288 and so on. The total is 32768 calls for any worker count.
            for (std::uint64_t done = w * kPerCall; done < kDraws; done += workers * kPerCall)
                draw(receiver);
            sums[w * 16] += receiver.sum;
        });
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDraws));
}

void envmap_draw(benchmark::State& state)
{
    const EnvironmentMapSampler& sampler = Sampler();
    OnAllWorkers(state, [&sampler](SumReceiver& receiver) { sampler.GenerateSamples(kPerCall, receiver); });
}

void uniform_sphere_draw(benchmark::State& state)
{
    OnAllWorkers(state, [](SumReceiver& receiver) {
        // Fetched inside the lambda because it must be the generator of the worker running the
        // call.
        RandomGeneratorSobol<2>& sobol = GetWorkerSobol2();
        for (std::uint64_t k = 0; k < kPerCall; ++k) {
            // Equal steps in z cover equal areas of the sphere, so a uniform z gives uniform
            // directions: 0.25 gives z = 0.5 and r = 0.866.
            const float z = 1.0f - 2.0f * sobol.NextFloat();
            const float phi = 6.2831855f * sobol.NextFloat();
            const float r = std::sqrt(std::fmax(1.0f - z * z, 0.0f));
            EnvironmentMapSampler::Sample s;
            s.colour = Colour(1.0f);
            s.direction = {r * std::cos(phi), r * std::sin(phi), z};
            // The constant density 1 / (4 pi) over the whole sphere.
            s.pdf = 0.07957747f;
            receiver.Receive(s);
        }
    });
}

}  // namespace

// Wall time, since the calling thread's CPU time would miss work done on other threads.
BENCHMARK(envmap_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(uniform_sphere_draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Sampler();  // built before timing
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("envmap_draw", "uniform", "envmap_draw", "uniform_sphere_draw");
    return 0;
}
