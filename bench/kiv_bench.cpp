// Shading of spawned samples under 8 point lights and a whole sample life (create, spawn with the
// lights' shadow rays through the scene KD-tree, colour, release) of a plastic-like layered
// material against matte on the same points and lights.
#include "ShadingBenchWorld.h"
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
#include "materials/KivSamples.h"
#include "materials/Material.h"
#include "materials/MaterialTraceHooks.h"
#include "scene/ApplyMessage.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;

using World = bench::ShadingWorld;

// Scene addresses of the three materials; the same number defines a material and later selects it
// for the surfaces.
enum : std::uint32_t { kMatte = 100, kPlastic = 101, kBrushed = 102 };

// A floor of 20 x 20 under 2000 small random triangles, 8 point lights above; every surface
// takes the given material.
void BuildScene(World& world, std::uint32_t material, std::mt19937 random)
{
    // The same world is rebuilt for each measurement, so the previous scene goes first and the
    // material addresses can be used again.
    ApplyMessage(I::ClearScene{}, world.applier);
    I::Materials::Matte matte;
    matte.address = kMatte;
    matte.colour = {0.8f, 0.7f, 0.6f, 1.0f};
    ApplyMessage(matte, world.applier);
    // The two Kiv materials share every value but the anisotropy pair and the fixed frame flag.
    // The brushed pair of 10 and 2.5 has the same product, 25, as the plastic pair of 5 and 5, but
    // a ratio of 4 to 1.
    for (const std::uint32_t address : {kPlastic, kBrushed}) {
        I::Materials::Kiv plastic;
        plastic.address = static_cast<std::int32_t>(address);
        plastic.colour = {0.8f, 0.7f, 0.6f, 1.0f};
        plastic.specular_color = {1.0f, 1.0f, 1.0f, 1.0f};
        plastic.specular_index = 1.5f;
        plastic.specular_roughness = 0.3f;
        plastic.roughness = 0.3f;
        plastic.lacquer_color = {0.9f, 0.9f, 0.8f, 1.0f};
        plastic.lacquer_thickness = 0.2f;
        plastic.anisotropy_u = address == kBrushed ? 10.0f : 5.0f;
        plastic.anisotropy_v = address == kBrushed ? 2.5f : 5.0f;
        plastic.fixed_anisotropy_frame = address == kBrushed;
        ApplyMessage(plastic, world.applier);
    }

    // The generator was taken by value and starts from the same seed on each call, so the choice
    // of material does not change the random numbers the geometry is made from.
    world.BuildClutteredFloor(material, 8, random);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Times are in seconds and start at a huge value so that the first measured round replaces them.
// The sink adds up shaded results to keep the timed calls from being optimised away.
struct Timing {
    double colour = 1e30; // spawned samples' colour only
    double life = 1e30;   // create, spawn, colour, release
    double sink = 0.0;
};

// The best of several rounds of each measurement, so that other work on the machine counts less.
constexpr int kColourRounds = 9;
// These counts apply to one pass; with three passes a material gets 27 colour rounds and 15 life
// rounds.
constexpr int kLifeRounds = 5;
Timing Measure(World& world, std::uint32_t material, const std::vector<Point>& origins)
{
    BuildScene(world, material, std::mt19937(5489));
    // Rays are intersected once, ahead of the timing, and kept with their hits; a ray that misses
    // is dropped. Primary intersection is therefore in neither measurement.
    std::vector<EyeRay> hits;
    for (const Point& origin : origins) {
        EyeRay ray(origin, {0, 0, -1}, {});
        if (GetGlobalScene().Intersect(ray))
            hits.push_back(ray);
    }
    PassThroughAllocator allocator;
    TraceContext context;
    context.PushAllocator(&allocator);
    // The ray has to be the context's current one while the sample is created and spawned, and the
    // scope ends that on return. The caller owns the sample and must release it to the same
    // allocator.
    const auto create = [&](EyeRay& ray) {
        const ScopedCurrentRay current(context, &ray);
        Sample* const sample = CreateMaterialSample(*EvaluateHitFacing(ray.GetHit(), ray.direction), context);
        sample->Spawn(context);
        return sample;
    };
    Timing t;
    // All samples are spawned up front, so the colour rounds below time shading without creation
    // or shadow rays.
    std::vector<Sample*> spawned;
    for (EyeRay& ray : hits)
        spawned.push_back(create(ray));
    for (int round = 0; round < kColourRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const Sample* sample : spawned)
            t.sink += sample->GetElementColour(SampleContext(), 0).r;
        t.colour = std::min(t.colour, Seconds(start));
    }
    // These samples are released only after the last colour round, since every round shades the
    // same set again.
    for (Sample* sample : spawned)
        sample->ReleaseTo(allocator);
    // Here each sample is created, shaded once and released before the next, so allocation, shadow
    // rays and release all count.
    for (int round = 0; round < kLifeRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (EyeRay& ray : hits) {
            Sample* const sample = create(ray);
            t.sink += sample->GetElementColour(SampleContext(), 0).r;
            sample->ReleaseTo(allocator);
        }
        t.life = std::min(t.life, Seconds(start));
    }
    return t;
}

constexpr int kPasses = 3;
// Times keep the minimum over the passes, but the sinks are summed, so that the results of every
// pass reach the printed checksum.
void KeepBest(Timing& best, const Timing& t)
{
    best.colour = std::min(best.colour, t.colour);
    best.life = std::min(best.life, t.life);
    best.sink += t.sink;
}

} // namespace

// Measures the three materials in turn on one world and one set of origins, then prints the cost
// of each Kiv case relative to matte. Below 1 would mean cheaper than matte.
int main()
{
    World world;
    // The seed is fixed, so every material and every run gets the same 20000 origins. They lie at
    // height 10, from where Measure shoots straight down.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> place(-9.5f, 9.5f);
    std::vector<Point> origins;
    for (int i = 0; i < 20000; ++i)
        origins.push_back({place(random), place(random), 10.0f});

    Timing matte;
    Timing plastic;
    Timing brushed;
    // The materials take turns, so that a stretch of other work on the machine does not fall
    // on one material's rounds only.
    for (int pass = 0; pass < kPasses; ++pass) {
        KeepBest(matte, Measure(world, kMatte, origins));
        KeepBest(plastic, Measure(world, kPlastic, origins));
        KeepBest(brushed, Measure(world, kBrushed, origins));
    }
    // Each best time covers one round over all points, so dividing by this count gives the cost of
    // a point: 0.002 s over 20000 points is 100 ns.
    const double n = static_cast<double>(origins.size());
    std::printf("kiv_reflectance_isotropic ratio_vs_matte=%.3f  (%.1f ns vs %.1f ns a point)\n",
                plastic.colour / matte.colour, 1e9 * plastic.colour / n, 1e9 * matte.colour / n);
    std::printf("kiv_reflectance_anisotropic ratio_vs_matte=%.3f  (%.1f ns vs %.1f ns a point)\n",
                brushed.colour / matte.colour, 1e9 * brushed.colour / n, 1e9 * matte.colour / n);
    // Unlike the two lines above, this compares whole sample lives. Printing the summed sinks
    // makes the shading results observable, which is what keeps the timed loops alive.
    std::printf("kiv_sample ratio_vs_matte=%.3f  (%.1f ns vs %.1f ns a point; checksum %.3f)\n",
                plastic.life / matte.life, 1e9 * plastic.life / n, 1e9 * matte.life / n,
                matte.sink + plastic.sink + brushed.sink);
    return 0;
}
