// The whole shading of matte points lit by N point lights (sample created, lights gathered with
// their shadow rays through the scene KD-tree, colour read, tree released) against the same
// shadow rays cast bare, one by one, through the same tree.
#include "ShadingBenchWorld.h"
#include "TimingReporter.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "geometry/Intersectable.h"
#include "geometry/Primitive.h"
#include "geometry/SpaceTransforms.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "lights/LightSample.h"
#include "materials/Material.h"
#include "materials/MaterialTraceHooks.h"
#include "scene/ApplyMessage.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;

using World = bench::ShadingWorld;

constexpr std::array<int, 3> kLightCounts{1, 8, 64};
constexpr unsigned kSeed = 5489;

// What a light count's cases leave for its ratio line.
struct Tally {
    int points = 0;
    std::size_t hits = 0;
    int blocked = 0;
    double sink = 0.0;
};

// The global scene for one light count at a time. The scenes draw from one generator in the
// order of kLightCounts, so each is the same whichever cases run.
class Scenes {
public:
    struct Current {
        std::size_t index = kLightCounts.size();
        // The hits, found once: shading starts from a ray that has hit.
        std::vector<EyeRay> hits;
        std::vector<Point> lightPositions;
    };

    Current& Use(std::size_t index)
    {
        if (current_.index == index)
            return current_;
        if (index < next_) {
            random_.seed(kSeed);
            next_ = 0;
        }
        while (next_ <= index)
            Build(next_++);
        return current_;
    }

    Tally& TallyOf(std::size_t index) { return tallies_[index]; }

private:
    // A floor of 20 x 20 under 2000 small random triangles between it and the lights.
    void Build(std::size_t index)
    {
        const int lights = kLightCounts[index];
        ApplyMessage(I::ClearScene{}, world_.applier);
        I::Materials::Matte matte;
        matte.address = 100;
        matte.colour = {0.8f, 0.7f, 0.6f, 1.0f};
        ApplyMessage(matte, world_.applier);
        world_.BuildClutteredFloor(100u, lights, random_);

        const int points = lights == 64 ? 4000 : 20000;
        std::vector<Point> origins;
        std::uniform_real_distribution<float> place(-9.5f, 9.5f);
        for (int i = 0; i < points; ++i)
            origins.push_back({place(random_), place(random_), 10.0f});

        current_.index = index;
        current_.hits.clear();
        for (const Point& origin : origins) {
            EyeRay ray(origin, {0, 0, -1}, {});
            if (GetGlobalScene().Intersect(ray))
                current_.hits.push_back(ray);
        }
        current_.lightPositions.clear();
        for (const Light* light : GetGlobalScene().GetLights()) {
            const auto* const node = dynamic_cast<const SceneNode*>(light);
            const Matrix3x4& m = node->GetWorldTransform().forward;
            current_.lightPositions.push_back({m[9], m[10], m[11]});
        }
        tallies_[index].points = points;
        tallies_[index].hits = current_.hits.size();
    }

    World world_;
    std::mt19937 random_{kSeed};
    std::size_t next_ = 0;
    Current current_;
    std::array<Tally, kLightCounts.size()> tallies_{};
};

void Shade(benchmark::State& state, Scenes& scenes, std::size_t index)
{
    std::vector<EyeRay>& hits = scenes.Use(index).hits;
    PassThroughAllocator allocator;
    TraceContext context;
    context.PushAllocator(&allocator);
    double sink = 0.0;
    for (auto _ : state) {
        for (EyeRay& ray : hits) {
            const ScopedCurrentRay current(context, &ray);
            Material* const material = EvaluateHitFacing(ray.GetHit(), ray.direction);
            Sample* const sample = CreateMaterialSample(*material, context);
            sample->Spawn(context);
            sink += sample->GetElementColour(SampleContext(), 0).r;
            sample->ReleaseTo(allocator);
        }
    }
    scenes.TallyOf(index).sink += sink;
}

void BareShadowRays(benchmark::State& state, Scenes& scenes, std::size_t index)
{
    const Scenes::Current& scene = scenes.Use(index);
    int blocked = 0;
    for (auto _ : state) {
        blocked = 0;
        for (const EyeRay& hit : scene.hits) {
            const Point p = hit.GetPoint(hit.hitDistance);
            for (const Point& q : scene.lightPositions) {
                const Vector3 d = q - p;
                const float length = Length(d);
                ShadowRay ray(p, d / length, length * 0.99999f, hit.GetHit());
                ray.lightFlag = true;
                blocked += GetGlobalScene().Intersect(ray) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(blocked);
    }
    scenes.TallyOf(index).blocked = blocked;
}

std::string CaseName(int lights, const char* what)
{
    return "matte_lights_" + std::to_string(lights) + "/" + what;
}

// On a shared machine the fastest round is the measure.
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Scenes scenes;
    for (std::size_t index = 0; index < kLightCounts.size(); ++index) {
        const int lights = kLightCounts[index];
        // One round is one pass over every hit; the best of three counts.
        benchmark::RegisterBenchmark(CaseName(lights, "shading").c_str(),
                                     [&scenes, index](benchmark::State& state) { Shade(state, scenes, index); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)
            ->ComputeStatistics("min", Fastest);
        benchmark::RegisterBenchmark(CaseName(lights, "bare_shadow_rays").c_str(),
                                     [&scenes, index](benchmark::State& state) { BareShadowRays(state, scenes, index); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)
            ->ComputeStatistics("min", Fastest);
    }
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& seconds = reporter.Seconds();
    for (std::size_t index = 0; index < kLightCounts.size(); ++index) {
        const int lights = kLightCounts[index];
        const auto shading = seconds.find(CaseName(lights, "shading"));
        const auto bare = seconds.find(CaseName(lights, "bare_shadow_rays"));
        const Tally& tally = scenes.TallyOf(index);
        if (shading == seconds.end() || bare == seconds.end() || bare->second <= 0.0 || tally.hits == 0)
            continue;
        // The cases report milliseconds a round.
        const double hits = static_cast<double>(tally.hits);
        std::printf("matte_lights_%d ratio_vs_bare_shadow_rays=%.3f  (shading %.1f ns/point, bare %.1f ns/point, "
                    "%d points, %d blocked, checksum %.3f)\n",
                    lights, shading->second / bare->second, 1e6 * shading->second / hits, 1e6 * bare->second / hits,
                    tally.points, tally.blocked, tally.sink);
    }
    benchmark::Shutdown();
    return 0;
}
