/*
 * Tests how shadow and occlusion rays are collected and traced in groups, and how a receiver
 * prepares samples and rays. Shadow rays with the same direction signs gather until four are
 * together and go out as a packet; the rest are traced one by one at a flush. Each shadow ray has
 * an owner, the sample that is marked when the ray is blocked, so the tests watch the samples and
 * the fake tracer's call counts.
 */
#include "lights/ShadowRayQueue.h"

#include "LightDoubles.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace Orvex;
using namespace test;

namespace {

TEST(DirectionOctant, SignsIncludingNegativeZero)
{
    // Each sign bit adds to the index: x gives 4, y gives 2, z gives 1. The bit counts, not a
    // comparison with 0, so (1, -0, 2) gives 2 and (0, -2, -0) gives 2 + 1 = 3.
    const struct {
        Vector3 d;
        int octant;
    } cases[] = {
        {{1, 0, 2}, 0},    {{1, -0.0f, 2}, 2}, {{-0.0f, 0, 0}, 4}, {{1, 1, -1}, 1},
        {{-1, 1, 1}, 4},   {{-1, -1, -1}, 7},  {{0, -2, -0.0f}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectionOctant(c.d), c.octant) << c.d.x << " " << c.d.y << " " << c.d.z;
}

// Shadow rays from z = 1 towards the opaque plane z = 0 (down: blocked) or away from it.
class Queue : public ::testing::Test {
protected:
    Queue() { services.fake.AddPlane(0.0f, &opaque); }

    // Sample i owns ray i, so the result of the trace shows up in samples[i]. That sample must
    // stay in place until the ray has been traced.
    ShadowRay RayFor(std::size_t i, const Vector3& direction)
    {
        ShadowRay ray({0.1f * static_cast<float>(i), 0, 1}, direction, 5.0f, RayHit{});
        ray.SetOwner(&samples[i], samples[i].GetShadowSampleSlot());
        return ray;
    }
    std::array<bool, 6> Blocked() const
    {
        std::array<bool, 6> blocked{};
        for (std::size_t i = 0; i < blocked.size(); ++i)
            blocked[i] = samples[i].IsBlocked();
        return blocked;
    }

    LightTraceServices services;
    FakeMaterial opaque{true};
    std::array<DirectionSample, 6> samples;
    TraceContext context;
    ShadowRayQueue queue{context};
};

TEST_F(Queue, AFullOctantGoesAsAPacketTheRestAtTheFlush)
{
    const Vector3 down{0.1f, 0.1f, -1}; // octant 0
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(queue.Add(RayFor(i, down)));
    // Another octant does not fill the first one's bucket.
    EXPECT_FALSE(queue.Add(RayFor(3, {-0.1f, 0.1f, -1})));
    // Rays 0 to 2 share a bucket and ray 3, with its negative x, waits in another: four rays are
    // queued, yet no packet goes out.
    EXPECT_EQ(services.fake.packetCalls, 0);
    // The fourth ray of its bucket: Add returns true, the packet is traced at once and samples 0,
    // 1, 2 and 4 are marked, while ray 3 still waits.
    EXPECT_TRUE(queue.Add(RayFor(4, down)));
    EXPECT_EQ(services.fake.packetCalls, 1);
    EXPECT_EQ(Blocked(), (std::array<bool, 6>{true, true, true, false, true, false}));
    EXPECT_EQ(queue.GetCount(), 1);

    EXPECT_FALSE(queue.Add(RayFor(5, {0, 0, 1}))); // up: reaches the light
    queue.Flush();
    EXPECT_EQ(Blocked(), (std::array<bool, 6>{true, true, true, true, true, false}));
    // Rays 3 and 5 sit in different buckets, neither of them full, so the flush traces each on its
    // own.
    EXPECT_EQ(services.singleCalls, 2);
    EXPECT_EQ(queue.GetCount(), 0);

    queue.Flush();
    EXPECT_EQ(services.singleCalls, 2);
    EXPECT_EQ(services.fake.packetCalls, 1);
}

TEST_F(Queue, ALightLoopLeftByAnExceptionStillTracesItsRays)
{
    try {
        // Declared inside the try block, so that unwinding destroys it and traces the waiting ray
        // before the handler is entered.
        const ShadowRayQueue::FlushOnExit guard(queue);
        queue.Add(RayFor(0, {0, 0, -1}));
        throw std::runtime_error("light failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(samples[0].IsBlocked());

    {
        const ShadowRayQueue::FlushOnExit guard(queue);
        queue.Add(RayFor(1, {0, 0, -1}));
    }
    EXPECT_EQ(queue.GetCount(), 1); // a normal exit leaves the flush to the loop
}

TEST_F(Queue, OcclusionRaysGoFourAtATime)
{
    OcclusionRayQueue occlusion(context);
    const OcclusionRay ray({0, 0, 1}, {0, 0, -1}, 5.0f, RayHit{}, 1.0f);
    // The fourth ray, i = 3, completes the packet; the fifth stays behind until TraceAll traces it
    // alone.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(occlusion.Add(ray), i == 3);
    EXPECT_EQ(services.fake.packetCalls, 1);
    occlusion.TraceAll();
    EXPECT_EQ(services.singleCalls, 1);
    EXPECT_EQ(occlusion.GetCount(), 0);
}

TEST(Receiver, StoresTheLightAndTheRayDirectionInTheSample)
{
    LightTraceServices services;
    TraceContext context;
    FakeLitSample lit;
    lit.position = {1, 2, 3};
    KeepingReceiver receiver(lit, context);

    IdleLight light;

    DirectionSample sample;
    // Marked beforehand, so the check below shows that Receive clears an old mark.
    sample.SetBlocked();
    ShadowRay ray({}, {0, 0, 1}, RayHit{});
    EXPECT_TRUE(receiver.Receive(&sample, &ray, &light));
    EXPECT_EQ(sample.GetLight(), &light);
    EXPECT_FALSE(sample.IsBlocked());
    EXPECT_EQ(sample.direction, (Vector3{0, 0, 1}));

    // A container comes without a ray; a null sample is passed on for the subclass to drop.
    DirectionSample container;
    EXPECT_FALSE(receiver.Receive(&container, nullptr, &light));
    EXPECT_FALSE(receiver.Receive(nullptr, &ray, &light));
    EXPECT_EQ(receiver.samples, (std::vector<Light::SampleBase*>{&sample, &container, nullptr}));
}

TEST(Receiver, TheLocalViewMapsPointsInAndRaysOut)
{
    LightTraceServices services;
    TraceContext context;
    FakeLitSample lit;
    lit.position = {5, 0, 0};
    lit.normal = {0, 0, 1};
    KeepingReceiver world(lit, context);
    // The light sits at (4, 0, 0), turned a quarter about z.
    const TransformPair transform = TransformPair::FromMatrix({0, 1, 0, -1, 0, 0, 0, 0, 1, 4, 0, 0});
    TransformedLightSampleReceiver local(world, transform);

    // World (5, 0, 0) is (1, 0, 0) away from the light. Local y goes to world -x, so the point is
    // at local y = -1.
    const Point p = local.GetPosition();
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, -1.0f, 1e-6f);
    EXPECT_NEAR(local.GetNormal().z, 1.0f, 1e-6f);
    EXPECT_EQ(&local.GetShadingSample(), &lit);

    ShadowRay ray({0, -1, 0}, {0, 1, 0}, RayHit{}); // local: towards the light
    DirectionSample sample;
    local.Receive(&sample, &ray, nullptr);
    ASSERT_EQ(world.rays.size(), 1u);
    const ShadowRay& out = world.rays[0];
    EXPECT_NEAR(out.origin.x, 5.0f, 1e-6f);
    EXPECT_NEAR(out.direction.x, -1.0f, 1e-6f);
    EXPECT_NEAR(sample.direction.x, -1.0f, 1e-6f);
}

} // namespace
