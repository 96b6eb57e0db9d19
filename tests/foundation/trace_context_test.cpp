/*
 * Exercises TraceContext, which traces rays and stores the resulting samples through each ray's
 * owner and slot. Fakes stand in for the scene, the receiver, the allocators and the samples, and
 * they record what was open, allocated or freed. A trace opens the ray's owner on the sample
 * stack, spawns a sample from the current allocator, replaces what the slot held, and then
 * restores the stack and the current ray. Further tests cover continuing past a hit, copying a
 * context, appending to a shared list from several threads, and temporary changes of the path
 * weight.
 */
#include "foundation/TraceContext.h"

#include "TraceDoubles.h"
#include "foundation/BackgroundSample.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace Orvex;
using namespace test;

namespace {

class TraceContextTest : public ::testing::Test {
protected:
    FakeTraceServices services;
    RecordingAllocator receiverAllocator;
    // Keeps the address of the allocator above, so the allocator must be declared first in order
    // to outlive it.
    FakeReceiver receiver{&receiverAllocator};
    FakeMaterial material{true, 0.0f, true};
};

// A ray straight down the z axis from height 0.
EyeRay DownwardRay() { return EyeRay({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {}); }

TEST_F(TraceContextTest, PrimaryRaysIntoAnEmptySceneGiveBackgroundSamples)
{
    services.background.colour = {0.5f, 0.25f, 0.0f, 1.0f};
    services.background.intensity = 2.0f;

    // A packet of four rays must give the same results as four single traces.
    for (const bool packetForm : {false, true}) {
        SCOPED_TRACE(packetForm ? "packet" : "single");
        std::vector<PrimaryEyeRay> rays;
        Sample* slots[4] = {};
        for (int i = 0; i < 4; ++i) {
            PrimaryEyeRay& ray = rays.emplace_back(Point{}, Vector3{0.1f * static_cast<float>(i), 0.2f, -1.0f});
            ray.neighbours.rayX = {{}, {0.1f * static_cast<float>(i) + 0.01f, 0.2f, -1.0f}};
            ray.neighbours.rayY = {{}, {0.1f * static_cast<float>(i), 0.19f, -1.0f}};
            // The context below is built without a receiver and has to take it over from the ray,
            // which the check after tracing confirms.
            ray.framebufferSample = ReceiverHandle(receiver);
            // No owner is given, only a slot, which is where the packet form delivers its results.
            ray.SetOwner(nullptr, &slots[i]);
        }
        TraceContext context;
        if (packetForm) {
            // The packet takes addresses of vector elements, so it is built only once all rays are
            // added; growing the vector would move them.
            RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], false);
            context.TracePacket(packet);
        } else {
            for (int i = 0; i < 4; ++i) {
                Sample* const result = context.Trace(rays[i]);
                EXPECT_EQ(result, slots[i]);
            }
        }

        EXPECT_EQ(context.receiver, ReceiverHandle(receiver));
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(rays[i].HasHit());
            auto* const sample = dynamic_cast<BackgroundSample*>(slots[i]);
            ASSERT_NE(sample, nullptr);
            EXPECT_TRUE(sample->IsBackground());
            // The sample must have come from the receiver's allocator, since that is the only one
            // in play.
            EXPECT_EQ(receiverAllocator.live.count(sample), 1u);
            // The colour is multiplied by the intensity: 0.5 * 2 = 1 and 0.25 * 2 = 0.5. Alpha
            // comes out as 0 although the background colour has 1.
            EXPECT_EQ(sample->GetColour(SampleContext{}), (Colour{1.0f, 0.5f, 0.0f, 0.0f}));
        }
    }
}

TEST_F(TraceContextTest, ReplacedResultGoesBackToTheAllocatorThatMadeIt)
{
    services.AddPlane(-10.0f, &material);

    // With only the receiver's allocator in force.
    {
        TraceContext context(ReceiverHandle(receiver));
        // The old sample is built in memory from the allocator itself, because the trace hands it
        // back there when it fills the slot.
        Sample* slot = new (receiverAllocator.Allocate(sizeof(FakeMaterialSample))) FakeMaterialSample;
        Sample* const old = slot;
        EyeRay ray = DownwardRay();
        ray.SetOwner(nullptr, &slot);
        Sample* const result = context.Trace(ray);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(slot, result);
        ASSERT_EQ(receiverAllocator.freed.size(), 1u);
        EXPECT_EQ(receiverAllocator.freed[0], old);
    }

    // A context without a receiver whose samples come from a pushed allocator.
    RecordingAllocator gatherAllocator;
    std::vector<VirtualLightRecord*> records;
    // This context has no receiver, so the allocator given here must serve both the new sample and
    // the release of the old one.
    TraceContext context(&records, &gatherAllocator);
    Sample* slot = new (gatherAllocator.Allocate(sizeof(FakeMaterialSample))) FakeMaterialSample;
    Sample* const old = slot;
    EyeRay ray = DownwardRay();
    ray.SetOwner(nullptr, &slot);
    context.Trace(ray);
    ASSERT_EQ(gatherAllocator.freed.size(), 1u);
    EXPECT_EQ(gatherAllocator.freed[0], old);
    EXPECT_EQ(gatherAllocator.live.count(slot), 1u);
}

TEST_F(TraceContextTest, OwnerIsOpenForTheTraceOnlyAndOwnerAndSlotAreRestored)
{
    services.AddPlane(-10.0f, &material);
    TraceContext context(ReceiverHandle(receiver));
    FakeLightSample outer;
    // One sample is already open, so the test can tell whether the owner is put on top of the
    // stack or replaces it.
    context.samples.push_back(&outer);

    FakeMaterialSample owner;
    Sample* slot = nullptr;
    EyeRay ray = DownwardRay();
    ray.SetOwner(&owner, &slot);
    auto* const result = dynamic_cast<FakeMaterialSample*>(context.Trace(ray));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->spawns, 1);
    // The sample noted the stack at the moment it was spawned: the owner lies above the outer
    // sample. The next check shows that the owner is closed again afterwards.
    EXPECT_EQ(result->OpenWhileSpawning(), (std::vector<Sample*>{&outer, &owner}));
    EXPECT_EQ(context.samples, std::vector<Sample*>{&outer});
    EXPECT_EQ(ray.GetOwner(), std::make_pair(static_cast<Sample*>(&owner), &slot));
    EXPECT_EQ(slot, result);

    // No owner: the stack is left as it is, and a missing slot leaves only the return value.
    EyeRay unowned = DownwardRay();
    auto* const second = dynamic_cast<FakeMaterialSample*>(context.Trace(unowned));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->OpenWhileSpawning(), std::vector<Sample*>{&outer});
    EXPECT_EQ(context.samples, std::vector<Sample*>{&outer});
}

TEST_F(TraceContextTest, DepthFollowsTheCurrentRay)
{
    struct Case {
        std::optional<std::uint8_t> currentDepth;
        std::uint8_t builtDepth;
        std::uint8_t expected;
    };
    // A traced ray is one deeper than the current ray, so 3 gives 4 whatever depth it was built
    // with. Without a current ray its own depth, 7, stays. The depth has 8 bits, so 255 + 1
    // becomes 0.
    const Case cases[] = {{3, 0, 4}, {std::nullopt, 7, 7}, {255, 0, 0}};
    for (const Case& c : cases) {
        TraceContext context(ReceiverHandle(receiver));
        EyeRay parent = DownwardRay();
        if (c.currentDepth) {
            parent.SetDepth(*c.currentDepth);
            context.currentRay = &parent;
        }
        EyeRay ray = DownwardRay();
        ray.SetDepth(c.builtDepth);
        context.Trace(ray);
        EXPECT_EQ(ray.GetDepth(), c.expected);
        // The traced ray is current only during the trace; afterwards the parent, or null, is
        // back.
        EXPECT_EQ(context.currentRay, c.currentDepth ? &parent : nullptr);
    }
}

TEST_F(TraceContextTest, TraceFromSampleContinuesBeyondTheHitAndPutsTheRayBack)
{
    // Both planes lie on the ray's path, so a continuation that started from the origin again
    // would find this one a second time.
    FakeObject& near = services.AddPlane(-10.0f, &material);
    FakeObject& far = services.AddPlane(-20.0f, &material);
    TraceContext context(ReceiverHandle(receiver));

    EyeRay ray({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {});
    ray.neighbours.rayX = {{}, {0.1f, 0.0f, -1.0f}};
    ray.neighbours.rayY = {{}, {0.0f, -0.1f, -1.0f}};
    Sample* rayOwner = nullptr;
    Sample* raySlot = nullptr;
    ray.SetOwner(rayOwner, &raySlot);
    // The continuation starts from the current ray's hit, so the hit has to be filled in first.
    ASSERT_TRUE(services.Intersect(ray));
    ASSERT_EQ(ray.hitDistance, 10.0f);
    ray.ForgetNeighbourParameters();
    const EyeRay before = ray;
    // Read while the near hit is in place. The neighbour with direction (0.1, 0, -1) is at x = 1
    // on the near plane but at x = 2 on the far one, so steps left over from the continuation
    // would differ.
    const Vector2 stepXBefore = ray.GetSurfaceStepX();
    const Vector2 stepYBefore = ray.GetSurfaceStepY();
    context.currentRay = &ray;

    FakeMaterialSample cutOut;
    Sample* slot = nullptr;
    context.TraceFromSample(&cutOut, &slot);

    auto* const beyond = dynamic_cast<FakeMaterialSample*>(slot);
    ASSERT_NE(beyond, nullptr);
    // The sample that asked for the continuation is open while the one beyond it spawns, just as a
    // ray's owner is.
    EXPECT_EQ(beyond->OpenWhileSpawning(), std::vector<Sample*>{&cutOut});
    // The continuation started at 10.00001 and found the far plane.
    EXPECT_EQ(services.lastMinDistance, 10.0f + 0.00001f);
    EXPECT_EQ(services.lastHitObject, FakeTraceServices::ObjectHandle(far));

    // The continuation finds its hit with this same ray, so hit, distance limits, depth and owner
    // must all be put back for the material still shading the near plane.
    EXPECT_EQ(ray.hitDistance, 10.0f);
    EXPECT_EQ(ray.hitObject, FakeTraceServices::ObjectHandle(near));
    EXPECT_EQ(ray.minDistance, before.minDistance);
    EXPECT_EQ(ray.maxDistance, before.maxDistance);
    EXPECT_EQ(ray.GetDepth(), before.GetDepth());
    EXPECT_EQ(ray.surfaceParameter, before.surfaceParameter);
    EXPECT_EQ(ray.GetOwner(), before.GetOwner());
    // Where the neighbours meet the near plane, not the far one the continuation found.
    EXPECT_EQ(ray.GetSurfaceStepX(), stepXBefore);
    EXPECT_EQ(ray.GetSurfaceStepY(), stepYBefore);

    // The continuation of the current ray's owner hands back what it produced.
    FakeMaterialSample owner;
    ray.SetOwner(&owner, &raySlot);
    // Takes no arguments: the current ray's owner is the sample on whose behalf it traces, and the
    // result comes back as the return value.
    EXPECT_NE(dynamic_cast<FakeMaterialSample*>(context.TraceContinuation()), nullptr);
    EXPECT_EQ(ray.GetOwner(), std::make_pair(static_cast<Sample*>(&owner), &raySlot));
}

TEST_F(TraceContextTest, EndShadowSampleMarksOnlyTheNewestLightSample)
{
    TraceContext context;
    FakeMaterialSample materialA;
    FakeMaterialSample materialB;
    // Without a light sample on the stack the call must find nothing to mark and simply return.
    context.samples = {&materialA, &materialB};
    context.EndShadowSample();

    FakeLightSample older;
    FakeLightSample newer;
    // The newest light sample is not on top, so the search has to step over materialB and then
    // stop before it reaches the older light.
    context.samples = {&older, &materialA, &newer, &materialB};
    context.EndShadowSample();
    EXPECT_TRUE(newer.occluded);
    EXPECT_FALSE(older.occluded);
}

TEST_F(TraceContextTest, NewestMaterialSampleSkipsOtherSamples)
{
    TraceContext context;
    EXPECT_EQ(context.NewestMaterialSample(), nullptr);
    FakeMaterialSample older;
    FakeMaterialSample newer;
    FakeLightSample light;
    // The same light sample appears twice, once on top, so the search must skip it to reach the
    // newer material sample.
    context.samples = {&older, &light, &newer, &light};
    EXPECT_EQ(context.NewestMaterialSample(), HandleOf<MaterialSample>(newer));
}

TEST_F(TraceContextTest, CurrentAllocatorIsTheStackTopElseTheReceivers)
{
    TraceContext context(ReceiverHandle(receiver));
    EXPECT_EQ(context.GetCurrentAllocator(), &receiverAllocator);
    RecordingAllocator pushed;
    context.PushAllocator(&pushed);
    EXPECT_EQ(context.GetCurrentAllocator(), &pushed);
    // The receiver's allocator stays reachable while another one is in force.
    EXPECT_EQ(context.GetReceiverAllocator(), &receiverAllocator);
    context.PopAllocator();
    EXPECT_EQ(context.GetCurrentAllocator(), &receiverAllocator);
    // The stack is already empty here; popping again changes nothing and the receiver's allocator
    // still answers.
    context.PopAllocator();
    EXPECT_EQ(context.GetCurrentAllocator(), &receiverAllocator);
    // With neither a stack entry nor a receiver there is no allocator, and the result is null.
    EXPECT_EQ(TraceContext().GetCurrentAllocator(), nullptr);
}

TEST_F(TraceContextTest, CopyStartsANewShadingPath)
{
    std::vector<VirtualLightRecord*> records;
    RecordingAllocator pushed;
    TraceContext source(&records, &pushed);
    EyeRay ray = DownwardRay();
    FakeMaterialSample open;
    source.currentRay = &ray;
    // The cast pointer is only compared for identity in this test.
    source.currentMaterial = reinterpret_cast<Material*>(&material);
    source.currentMaterialCompanion = 42;
    source.pathWeight = 0.5f;
    // Differs from the 2 expected in the copy, so a copied value would show. The final gather flag
    // and the open sample below serve the same purpose, as the copy must start without them.
    source.facingMode = 0;
    source.receiver = ReceiverHandle(receiver);
    source.spawnImmediately = false;
    source.finalGather = true;
    source.samples.push_back(&open);

    const TraceContext copy(source);
    // Ray, material, weight, receiver, shared list and allocators carry over, while the facing
    // mode, the final gather flag and the open samples start anew.
    EXPECT_EQ(copy.currentRay, &ray);
    EXPECT_EQ(copy.currentMaterial, source.currentMaterial);
    EXPECT_EQ(copy.currentMaterialCompanion, 42u);
    EXPECT_EQ(copy.sharedList, &records);
    EXPECT_EQ(copy.pathWeight, 0.5f);
    EXPECT_EQ(copy.receiver, source.receiver);
    EXPECT_EQ(copy.allocators, source.allocators);
    EXPECT_FALSE(copy.spawnImmediately);
    EXPECT_EQ(copy.facingMode, 2);
    EXPECT_FALSE(copy.finalGather);
    EXPECT_TRUE(copy.samples.empty());
}

TEST_F(TraceContextTest, WaitForWorkerAppendsFromEveryThread)
{
    std::vector<VirtualLightRecord*> records;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&records, t] {
            // Each thread has its own context but all append to one list, so the appends must be
            // guarded across contexts; a lock held per context would not be enough.
            TraceContext context(&records, nullptr);
            // The pointers are plain numbers that are never dereferenced. Thread 0 adds 1 to 500,
            // thread 1 adds 501 to 1000 and so on, so none is null and none occurs twice.
            for (int i = 0; i < kPerThread; ++i)
                context.WaitForWorker(reinterpret_cast<VirtualLightRecord*>(
                    static_cast<std::uintptr_t>(t * kPerThread + i + 1)));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // The size shows that no append was lost, and the set shows that no entry was overwritten by
    // another.
    std::set<VirtualLightRecord*> distinct(records.begin(), records.end());
    EXPECT_EQ(distinct.size(), records.size());

    TraceContext withoutList;
    // Without a shared list there is nowhere to append, which is reported as a logic error.
    EXPECT_THROW(withoutList.WaitForWorker(nullptr), std::logic_error);
}

TEST_F(TraceContextTest, PushMaterialSampleTracesOnBehalfOfTheSample)
{
    services.AddPlane(-10.0f, &material);
    TraceContext context(ReceiverHandle(receiver));
    FakeMaterialSample parent;
    Sample* slot = nullptr;
    EyeRay ray = DownwardRay();
    // The ray has no owner or slot of its own; the call supplies both, so the parent is open
    // during the trace and the slot receives the result.
    Sample* const result = context.PushMaterialSample(ray, &parent, &slot);
    EXPECT_EQ(slot, result);
    EXPECT_EQ(dynamic_cast<FakeMaterialSample&>(*result).OpenWhileSpawning(), std::vector<Sample*>{&parent});
}

TEST_F(TraceContextTest, ScaledWeightLastsForItsScopeAndComesBackOnce)
{
    TraceContext context;
    {
        const ScopedFloatChange half = context.ScaleWeight(0.5f);
        EXPECT_EQ(context.pathWeight, 0.5f);
        {
            // Scales nest by multiplying the current weight: 0.5 * 0.5 = 0.25. Leaving the scope
            // brings back 0.5.
            const ScopedFloatChange quarter = context.ScaleWeight(0.5f);
            EXPECT_EQ(context.pathWeight, 0.25f);
        }
        EXPECT_EQ(context.pathWeight, 0.5f);

        // A guard handed on leaves its source with nothing to restore.
        std::optional<ScopedFloatChange> moved;
        {
            ScopedFloatChange tenth = context.ScaleWeight(0.2f);
            // The guard moves to an object that outlives this block. If the emptied one still
            // restored, the weight would already be 0.5 below instead of 0.5 * 0.2 = 0.1.
            moved.emplace(std::move(tenth));
        }
        EXPECT_EQ(context.pathWeight, 0.1f);
        context.pathWeight = 0.75f;  // a change made inside the scope goes too
        // The guard writes back the weight it saved rather than dividing by its factor, so 0.75
        // becomes 0.5.
        moved.reset();
        EXPECT_EQ(context.pathWeight, 0.5f);
    }
    EXPECT_EQ(context.pathWeight, 1.0f);
}

} // namespace
