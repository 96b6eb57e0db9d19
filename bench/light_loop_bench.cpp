// The whole shading of matte points lit by N point lights (sample created, lights gathered with
// their shadow rays through the scene KD-tree, colour read, tree released) against the same
// shadow rays cast bare, one by one, through the same tree.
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

// A floor of 20 x 20 under 2000 small random triangles between it and the lights.
void BuildScene(World& world, int lights, std::mt19937& random)
{
    ApplyMessage(I::ClearScene{}, world.applier);
    I::Materials::Matte matte;
    matte.address = 100;
    matte.colour = {0.8f, 0.7f, 0.6f, 1.0f};
    ApplyMessage(matte, world.applier);

    world.BuildClutteredFloor(100u, lights, random);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main()
{
    World world;
    std::mt19937 random(5489);
    PassThroughAllocator allocator;
    for (const int lights : {1, 8, 64}) {
        BuildScene(world, lights, random);
        const int points = lights == 64 ? 4000 : 20000;
        std::vector<Point> origins;
        std::uniform_real_distribution<float> place(-9.5f, 9.5f);
        for (int i = 0; i < points; ++i)
            origins.push_back({place(random), place(random), 10.0f});

        // The hits, found once: shading starts from a ray that has hit.
        std::vector<EyeRay> hits;
        for (const Point& origin : origins) {
            EyeRay ray(origin, {0, 0, -1}, {});
            if (GetGlobalScene().Intersect(ray))
                hits.push_back(ray);
        }
        std::vector<Point> lightPositions;
        for (const Light* light : GetGlobalScene().GetLights()) {
            const auto* const node = dynamic_cast<const SceneNode*>(light);
            const Matrix3x4& m = node->GetWorldTransform().forward;
            lightPositions.push_back({m[9], m[10], m[11]});
        }

        TraceContext context;
        context.PushAllocator(&allocator);
        double sink = 0.0;
        int blocked = 0;
        double shading = 1e30;
        double bare = 1e30;
        // The best of three rounds of each, so that other work on the machine counts less.
        for (int round = 0; round < 3; ++round) {
            const auto shadeStart = std::chrono::steady_clock::now();
            for (EyeRay& ray : hits) {
                const ScopedCurrentRay current(context, &ray);
                Material* const material = EvaluateHitFacing(ray.GetHit(), ray.direction);
                Sample* const sample = CreateMaterialSample(*material, context);
                sample->Spawn(context);
                sink += sample->GetElementColour(SampleContext(), 0).r;
                sample->ReleaseTo(allocator);
            }
            shading = std::min(shading, Seconds(shadeStart));

            const auto bareStart = std::chrono::steady_clock::now();
            blocked = 0;
            for (const EyeRay& hit : hits) {
                const Point p = hit.GetPoint(hit.hitDistance);
                for (const Point& q : lightPositions) {
                    const Vector3 d = q - p;
                    const float length = Length(d);
                    ShadowRay ray(p, d / length, length * 0.99999f, hit.GetHit());
                    ray.lightFlag = true;
                    blocked += GetGlobalScene().Intersect(ray) ? 1 : 0;
                }
            }
            bare = std::min(bare, Seconds(bareStart));
        }
        std::printf("matte_lights_%d ratio_vs_bare_shadow_rays=%.3f  (shading %.1f ns/point, bare %.1f ns/point, "
                    "%d points, %d blocked, checksum %.3f)\n",
                    lights, shading / bare, 1e9 * shading / static_cast<double>(hits.size()),
                    1e9 * bare / static_cast<double>(hits.size()), points, blocked, sink);
    }
    return 0;
}
