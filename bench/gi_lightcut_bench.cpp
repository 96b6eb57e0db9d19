// Light cuts at floor points of a meshed room whose walls carry 100k virtual lights, with a table
// and a partition in the way, against the sum over every virtual light with its own shadow ray
// through the same scene KD-tree. No cache, a clamp above every weight, a cut limit of 1000; one
// thread for all. The third case is the floor of the cut's design: as many shadow rays as the
// cut traced at each point, to virtual lights taken at random from the whole set.
#include "ShadingBenchWorld.h"
#include "TimingReporter.h"
#include "foundation/Ray.h"
#include "foundation/Sample.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "gi/LightCutConstructor.h"
#include "gi/VirtualLightsTree.h"
#include "interface/commands/MaterialMessages.h"
#include "lights/LightSampleReceiver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;
using Orvex::LightCutPrivate::CutEntries;
using Orvex::LightCutPrivate::LightCutConstructorHelper;

constexpr float kHalf = 5.0f; // the room spans [-5, 5] x [-5, 5] x [0, 3]
constexpr float kHeight = 3.0f;
constexpr int kLights = 100000;
constexpr int kPoints = 1000;
constexpr std::uint32_t kLimit = 1000;
constexpr float kNoClamp = 1e30f;      // above every weight: no re-scaling, no clamp
constexpr float kLift = 1e-5f * 10.0f; // how far above the point a virtual light's shadow ray starts
const Normal kUp{0.0f, 0.0f, 1.0f};

// k x k quads over corner + [0, 1] a + [0, 1] b.
void AddGrid(I::PolygonMesh& mesh, const Point& corner, const Vector3& a, const Vector3& b, int k)
{
    const auto first = static_cast<std::uint32_t>(mesh.points.size());
    const float step = 1.0f / static_cast<float>(k);
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k; ++j) {
            const Point p = corner + a * (step * static_cast<float>(i)) + b * (step * static_cast<float>(j));
            mesh.points.push_back({p.x, p.y, p.z});
        }
    const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(i * (k + 1) + j); };
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
}

// The six faces of the box [lo, hi], each a k x k grid.
I::PolygonMesh Box(std::int32_t address, const Point& lo, const Point& hi, int k)
{
    I::PolygonMesh mesh;
    mesh.address = address;
    mesh.textureChannels.clear();
    mesh.textureFaces.clear();
    const Vector3 x{hi.x - lo.x, 0.0f, 0.0f};
    const Vector3 y{0.0f, hi.y - lo.y, 0.0f};
    const Vector3 z{0.0f, 0.0f, hi.z - lo.z};
    AddGrid(mesh, lo, x, y, k);
    AddGrid(mesh, lo + z, x, y, k);
    AddGrid(mesh, lo, x, z, k);
    AddGrid(mesh, lo + y, x, z, k);
    AddGrid(mesh, lo, y, z, k);
    AddGrid(mesh, lo + x, y, z, k);
    return mesh;
}

// The photon source every virtual light names: white, so that a record's power is its colour.
class WhiteSource final : public Sample {
public:
    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return true; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return true; }
    void* GetBlock() override { return this; }
    Colour GetColour(const SampleContext&) const override { return {1.0f, 1.0f, 1.0f, 1.0f}; }
};

// A hit on the floor as a light loop sees it.
class FloorPoint final : public ILitSample {
public:
    FloorPoint(const Point& p, const RayHit& surface) : position_(p), surface_(surface) {}

    Point GetPosition() const override { return position_; }
    Normal GetLightingNormal() const override { return kUp; }
    Normal GetFacingNormal() const override { return kUp; }
    RayHit GetSurface() const override { return surface_; }

private:
    Point position_;
    RayHit surface_;
};

// The general heap, as the GI worker allocators use it, counting what it hands out: each cut
// entry made comes with its shadow ray.
class CountingAllocator final : public PassThroughAllocator {
public:
    void* Allocate(std::size_t bytes) override
    {
        ++count;
        return PassThroughAllocator::Allocate(bytes);
    }

    std::size_t count = 0;
};

// G of the virtual light at the point times its intensity, 0 when it faces away or is hidden.
double Contribution(const VirtualLightRecord& record, const Point& origin, const RayHit& surface)
{
    const Vector3 d = record.GetPosition() - origin;
    const float nd = Dot(kUp, d);
    const float ld = Dot(record.GetNormal(), d);
    if (!(nd > 0.0f && ld < 0.0f))
        return 0.0;
    const float dist2 = Dot(d, d);
    const float dist = std::sqrt(dist2);
    ShadowRay ray(origin, d / dist, dist, surface);
    if (GetGlobalScene().Intersect(ray))
        return 0.0;
    return static_cast<double>(nd * -ld / (dist2 * dist2) * Intensity(record.GetPower()));
}

struct Room {
    bench::ShadingWorld world;
    WhiteSource source;
    std::vector<VirtualLightRecord> records;
    std::vector<VirtualLightRecord*> recordPointers;
    VirtualLightsTree tree{&recordPointers};
    std::vector<FloorPoint> points;
    double buildSeconds = 0.0;
    std::size_t triangles = 0;

    Room()
    {
        I::Materials::Matte matte;
        matte.address = 100;
        matte.colour = {0.7f, 0.7f, 0.7f, 1.0f};
        ApplyMessage(matte, world.applier);
        const I::PolygonMesh meshes[] = {
            Box(10, {-kHalf, -kHalf, 0.0f}, {kHalf, kHalf, kHeight}, 16),
            Box(11, {-1.5f, -1.0f, 0.9f}, {1.5f, 1.0f, 1.0f}, 4), // a table top
            Box(12, {2.0f, -kHalf, 0.0f}, {2.1f, 1.0f, 2.2f}, 4),  // a partition
        };
        for (const I::PolygonMesh& mesh : meshes) {
            triangles += mesh.faces.size();
            ApplyMessage(mesh, world.applier);
            world.Parent(mesh.address);
            I::SetMaterial material;
            material.address = mesh.address;
            material.value = 100u;
            ApplyMessage(material, world.applier);
            I::SetDoubleSided sides;
            sides.address = mesh.address;
            sides.value = true;
            ApplyMessage(sides, world.applier);
        }
        Scene& scene = GetGlobalScene();
        scene.Update();
        for (Intersectable* object : scene.GetIntersectables())
            object->Prepare();
        scene.BuildKDTree();
        // Clearing the scene raised the render's cancel flag, which a render start lowers.
        SetSkipWait(false);

        std::mt19937 random(5489);
        PlaceLights(random);
        PlacePoints(random);
        GetWorkerMersenne().Seed(7);
        const auto start = std::chrono::steady_clock::now();
        tree.Build(Length(Point{2 * kHalf, 2 * kHalf, kHeight}));
        buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // On the four walls, lifted off them along the inward normal as photon deposits are.
    void PlaceLights(std::mt19937& random)
    {
        std::uniform_real_distribution<float> along(-kHalf + 0.05f, kHalf - 0.05f);
        std::uniform_real_distribution<float> height(0.05f, kHeight - 0.05f);
        std::uniform_real_distribution<float> colour(0.05f, 1.0f);
        records.reserve(kLights);
        for (int i = 0; i < kLights; ++i) {
            const int wall = i % 4;
            const float side = (wall % 2 == 0) ? -kHalf : kHalf;
            const Normal n = wall < 2 ? Normal{-side / kHalf, 0.0f, 0.0f} : Normal{0.0f, -side / kHalf, 0.0f};
            const float a = along(random), z = height(random);
            const Point p = wall < 2 ? Point{side, a, z} : Point{a, side, z};
            const Colour c(colour(random), colour(random), colour(random), 1.0f);
            records.emplace_back(p + n * 0.01f, n, c, &source);
        }
        for (VirtualLightRecord& record : records)
            recordPointers.push_back(&record);
    }

    // Hits of rays shot straight down just above the floor, outside the partition.
    void PlacePoints(std::mt19937& random)
    {
        std::uniform_real_distribution<float> place(-kHalf + 0.1f, kHalf - 0.1f);
        while (points.size() < kPoints) {
            EyeRay ray({place(random), place(random), 0.05f}, {0.0f, 0.0f, -1.0f}, {});
            if (ray.origin.x > 1.95f && ray.origin.x < 2.15f && ray.origin.y < 1.05f)
                continue;
            if (GetGlobalScene().Intersect(ray))
                points.emplace_back(ray.GetPoint(ray.hitDistance), ray.GetHit());
        }
    }

    // Every virtual light with its own shadow ray.
    double BruteForce(const FloorPoint& point) const
    {
        const Point origin = point.GetPosition() + kUp * kLift;
        double sum = 0.0;
        for (const VirtualLightRecord& record : records)
            sum += Contribution(record, origin, point.GetSurface());
        return sum;
    }
};

Room& TheRoom()
{
    static Room room;
    return room;
}

struct CutStatistics {
    std::vector<double> totals;
    std::vector<std::size_t> shadowRays;
    double cutEntries = 0.0;
    int atLimit = 0;
};

CutStatistics& LastCuts()
{
    static CutStatistics statistics;
    return statistics;
}

std::vector<double>& BruteTotals()
{
    static std::vector<double> totals;
    return totals;
}

void lightcut(benchmark::State& state)
{
    Room& room = TheRoom();
    CountingAllocator allocator;
    TraceContext context;
    context.PushAllocator(&allocator);
    CutEntries cut;
    cut.reserve(kLimit + 1);
    for (auto _ : state) {
        CutStatistics statistics;
        statistics.totals.reserve(room.points.size());
        statistics.shadowRays.reserve(room.points.size());
        for (const FloorPoint& point : room.points) {
            const std::size_t before = allocator.count;
            LightCutConstructorHelper helper(point.GetPosition(), kUp, 0.0f, point, room.tree.GetRoot(), kLimit,
                                             kNoClamp);
            helper.Select(cut, context, false);
            double total = 0.0;
            for (GILight::Sample* entry : cut) {
                total += entry->GetMeanIntensity() * entry->GetScale();
                entry->ReleaseTo(allocator);
            }
            statistics.totals.push_back(total);
            statistics.shadowRays.push_back(allocator.count - before);
            statistics.cutEntries += static_cast<double>(cut.size());
            statistics.atLimit += cut.size() >= kLimit ? 1 : 0;
            cut.clear();
        }
        benchmark::DoNotOptimize(statistics.totals.data());
        LastCuts() = std::move(statistics);
    }
}

void brute_force(benchmark::State& state)
{
    const Room& room = TheRoom();
    for (auto _ : state) {
        std::vector<double> totals;
        totals.reserve(room.points.size());
        for (const FloorPoint& point : room.points)
            totals.push_back(room.BruteForce(point));
        benchmark::DoNotOptimize(totals.data());
        BruteTotals() = std::move(totals);
    }
}

void random_lights_floor(benchmark::State& state)
{
    const Room& room = TheRoom();
    const std::vector<std::size_t>& rays = LastCuts().shadowRays;
    if (rays.size() != room.points.size()) {
        state.SkipWithError("the light cuts have not run");
        return;
    }
    std::minstd_rand random(99);
    std::uniform_int_distribution<std::size_t> pick(0, room.records.size() - 1);
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < room.points.size(); ++i) {
            const FloorPoint& point = room.points[i];
            const Point origin = point.GetPosition() + kUp * kLift;
            for (std::size_t k = 0; k < rays[i]; ++k)
                sum += Contribution(room.records[pick(random)], origin, point.GetSurface());
        }
        benchmark::DoNotOptimize(sum);
    }
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The fastest repetition of each counts, so that other work on the machine counts less.
BENCHMARK(lightcut)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min);
BENCHMARK(brute_force)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2)
    ->ComputeStatistics("min", Min);
BENCHMARK(random_lights_floor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const Room& room = TheRoom(); // built before timing
    std::printf("room: %zu triangles, %zu virtual lights, %zu floor points\n", room.triangles, room.records.size(),
                room.points.size());
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("lightcut", "brute_force", "lightcut", "brute_force");
    reporter.PrintRatio("random_lights_floor", "brute_force", "random_lights_floor", "brute_force");

    const CutStatistics& cuts = LastCuts();
    const std::vector<double>& brute = BruteTotals();
    const double points = static_cast<double>(room.points.size());
    std::printf("lightcut tree_build=%.3f s (%zu nodes)\n", room.buildSeconds, room.tree.GetNodeCount());
    if (cuts.totals.size() == room.points.size()) {
        double rays = 0.0;
        for (const std::size_t n : cuts.shadowRays)
            rays += static_cast<double>(n);
        std::printf("lightcut mean_cut_size=%.1f share_at_limit=%.3f mean_shadow_rays=%.1f\n",
                    cuts.cutEntries / points, static_cast<double>(cuts.atLimit) / points, rays / points);
    }
    if (cuts.totals.size() == brute.size() && !brute.empty()) {
        double sum = 0.0, worst = 0.0;
        int counted = 0;
        for (std::size_t i = 0; i < brute.size(); ++i) {
            if (brute[i] <= 0.0)
                continue;
            const double error = std::fabs(cuts.totals[i] - brute[i]) / brute[i];
            sum += error;
            worst = std::max(worst, error);
            ++counted;
        }
        std::printf("lightcut mean_relative_error=%.4f max_relative_error=%.4f (over %d lit points)\n",
                    counted > 0 ? sum / counted : 0.0, worst, counted);
    }
    return 0;
}
