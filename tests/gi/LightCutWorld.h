/*
 * The fixture's constructor builds the floor, draws the virtual lights from a fixed seed and
 * builds the tree over them, so a test starts with a finished tree. The test may then close the
 * room and choose a clamp, aims a ray with DownAt, and passes the sample Floor returns to the cut
 * it builds. GatherRayCounter takes the place of the current trace services while it lives, so it
 * is created just before the work whose rays are counted. Trace services, GI options and the
 * indirect light source are global, and the destructors put them back for the next test.
 */
#pragma once
// Light cuts traced through real matte surfaces: a white floor facing up, optionally closed by
// a white shell (four walls and a ceiling), virtual lights just under the ceiling facing down,
// the GI worker allocators, and a count of the gather rays the scene is asked to intersect.
#include "GITestDoubles.h"
#include "foundation/WorkerGenerators.h"
#include "gi/GIWorkerAllocators.h"
#include "gi/VirtualLightsTree.h"
#include "materials/IndirectLightSource.h"
#include "materials/MaterialWorld.h"
#include "materials/MatteMaterial.h"

#include <atomic>
#include <optional>
#include <random>

namespace gt {

using namespace mt;

// Passes every call on to the services it replaced and counts the gather rays intersected.
class GatherRayCounter final : public TraceServices {
public:
    // inner_ is bound in the initialiser, before the body installs this object. Read afterwards,
    // it would refer to the counter itself and each call would recurse without end.
    GatherRayCounter() : inner_(GetTraceServices()) { SetTraceServices(this); }
    // Puts back the services found at construction, so nested counters must end in the reverse of
    // the order they began, as locals do.
    ~GatherRayCounter() { SetTraceServices(&inner_); }
    // The installed pointer is this object's address, and a copy's destructor would end the
    // counting while the first counter still lives.
    GatherRayCounter(const GatherRayCounter&) = delete;
    GatherRayCounter& operator=(const GatherRayCounter&) = delete;

    bool Intersect(Ray& ray) override
    {
        // The dynamic type tells gather rays from the others. The count is taken before the result
        // is known, so rays that miss count too.
        if (dynamic_cast<FinalGatherRay*>(&ray) != nullptr)
            gatherRays.fetch_add(1);
        return inner_.Intersect(ray);
    }
    // Packets pass uncounted; gatherRays covers only rays traced singly.
    unsigned IntersectPacket(RayPacket4& p) override { return inner_.IntersectPacket(p); }
    const Background& GetBackground() override { return inner_.GetBackground(); }
    Vector3 ToWorldDirection(const Intersectable& o, const Vector3& v) override { return inner_.ToWorldDirection(o, v); }
    Normal ToWorldNormal(const Intersectable& o, const Normal& n) override { return inner_.ToWorldNormal(o, n); }
    BasicRay ToObjectSpace(const Intersectable& o, const BasicRay& r) override { return inner_.ToObjectSpace(o, r); }
    Material* GetMaterial(const Intersectable& o, const Primitive& p, bool front) override
    {
        return inner_.GetMaterial(o, p, front);
    }
    Normal GetGeometricNormal(const Primitive& p) override { return inner_.GetGeometricNormal(p); }
    Vector3 GetPositionDerivative(const Primitive& p, int i) override { return inner_.GetPositionDerivative(p, i); }
    Normal GetNormalDerivativeU(const Primitive& p) override { return inner_.GetNormalDerivativeU(p); }
    Normal GetNormalDerivativeV(const Primitive& p) override { return inner_.GetNormalDerivativeV(p); }
    Vector2 IntersectRay(const Primitive& p, const BasicRay& r) override { return inner_.IntersectRay(p, r); }
    Sample* CreateSample(Material& m, TraceContext& c) override { return inner_.CreateSample(m, c); }
    bool IsOpaque(const Material& m, const Intersectable& o) override { return inner_.IsOpaque(m, o); }
    float GetTransparency(const Material& m, const Intersectable& o) override { return inner_.GetTransparency(m, o); }
    float* GetOcclusionTotal(Sample& owner) override { return inner_.GetOcclusionTotal(owner); }
    void SetOccluded(Sample& sample) override { inner_.SetOccluded(sample); }
    MaterialSample* AsMaterialSample(Sample& s) override { return inner_.AsMaterialSample(s); }
    SampleAllocator* GetAllocator(FrameBufferSample& r) override { return inner_.GetAllocator(r); }
    Colour GetMapColour(const ColourMap2D& m, const ShadingContext& c) override { return inner_.GetMapColour(m, c); }
    std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D& m) override { return inner_.ReferenceMap(m); }
    boost::signals2::connection ConnectChangeSlot(ColourMap2D& m,
                                                  std::function<SceneChangeInvalidation(std::int32_t)> s) override
    {
        return inner_.ConnectChangeSlot(m, std::move(s));
    }
    bool GeneratePrimaryRay(PrimaryEyeRay& r, const Vector2& p) override { return inner_.GeneratePrimaryRay(r, p); }
    Vector2 GetPixelStep() override { return inner_.GetPixelStep(); }
    float GetDisplayExposure() override { return inner_.GetDisplayExposure(); }

    // Atomic, so that several threads may intersect at once without losing a count.
    std::atomic<int> gatherRays{0};

private:
    TraceServices& inner_;
};

// The four walls and the ceiling of the box [-2, 2] x [-2, 2] x [0, 2].
inline MeshSpec Shell()
{
    MeshSpec spec;
    // Bits 0, 1 and 2 of i choose x, y and z: corner 5 is (2, -2, 2).
    for (int i = 0; i < 8; ++i)
        spec.points.push_back({i & 1 ? 2.0f : -2.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 2.0f : 0.0f});
    // The ceiling, then the walls at y = -2, y = 2, x = -2 and x = 2. The quad 0, 1, 3, 2 is left
    // out because the fixture's floor lies there. All wind outwards, so rays inside the room meet
    // their backs.
    const std::uint32_t quads[5][4] = {{4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        // Each quad is cut along q[0]-q[2]: the ceiling 4, 5, 7, 6 gives 4, 5, 7 and 4, 7, 6, ten
        // triangles in all.
        spec.faces.push_back({q[0], q[1], q[2]});
        spec.faces.push_back({q[0], q[2], q[3]});
    }
    return spec;
}

class LightCutWorld : public MaterialWorld {
protected:
    // The diagonal of the closed room: sqrt(4² + 4² + 2²) = 6.
    static constexpr float kDiagonal = 6.0f;

    explicit LightCutWorld(int lights = 16)
    {
        // White ambient light on white matte gives every shell point a radiance of 1, which tests
        // of gathered light count on.
        options.Ambient({1, 1, 1, 1});
        AddMatte(100, C(1, 1, 1));
        AddMesh(10, Quad(2, 0), 100u);
        // Fixes the worker generator's draws; the light positions come from a generator of their
        // own below.
        Orvex::GetWorkerMersenne().Seed(7);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(-1.5f, 1.5f);
        // x and y stay within 1.5 of the centre, clear of the walls at 2.
        for (int i = 0; i < lights; ++i)
            set.Add({u(random), u(random), 1.9f}, {0, 0, -1}, {0.5f, 0.4f, 0.3f, 1});
        // Clearing the scene asks long builds to stop.
        SetSkipWait(false);
        // The tree was given the address of the record vector, so the vector is filled before this
        // call.
        tree.Build(kDiagonal);
        EXPECT_NE(tree.GetRoot(), nullptr);
    }
    ~LightCutWorld() override
    {
        // Runs while the tree and allocators still exist, so no source a test installed stays
        // global after them.
        SetIndirectLightSource(nullptr);
        GetRenderSettings().SetGIOptions(I::GIOptions{});
    }

    void AddShell()
    {
        // Shares the floor's material 100, and is made double-sided because its front faces look
        // out of the room.
        AddMesh(11, Shell(), 100u);
        Apply(At<I::SetDoubleSided, bool>(11, true));
    }

    // An empty clamp and a clamp of 0 differ: the first gives no gather rays, the second 30 at
    // depth 0. Set it before building the cut that is to use it.
    void SetClamp(std::optional<float> clamp) { GetRenderSettings().SetGIOptions(I::GIOptions(clamp)); }

    // An eye ray straight down onto the floor at (x, y), its neighbour rays a hundredth apart.
    static EyeRay DownAt(float x, float y)
    {
        // Starts at z = 1, below the lights at 1.9 and inside the shell. The neighbour rays run
        // parallel, so they meet the floor 0.01 away whatever the height.
        EyeRay ray({x, y, 1.0f}, {0, 0, -1}, {});
        ray.neighbours.rayX = {{x + 0.01f, y, 1.0f}, {0, 0, -1}};
        ray.neighbours.rayY = {{x, y + 0.01f, 1.0f}, {0, 0, -1}};
        return ray;
    }

    // The spawned floor sample that ray meets.
    MatteMaterialSample& Floor(EyeRay& ray, TraceContext& on)
    {
        // The caller gives the sample back with Release once the cut is built.
        auto* const sample = dynamic_cast<MatteMaterialSample*>(on.Trace(ray));
        EXPECT_NE(sample, nullptr);
        return *sample;
    }

    ScopedOptions options;
    test::RecordSet set;
    // Declared after set, whose vector it points to, so it is built later and destroyed earlier.
    VirtualLightsTree tree{&set.list.records};
    GIWorkerAllocators allocators;
};

} // namespace gt
