/*
 * Tests a packet that holds four rays in SSE registers: loading it, its per-element masks, the
 * inverse directions, writing results back, and tracing. The rays stay owned by the test's vectors
 * while the packet works through pointers to them, so the vectors have to outlive it. The SSE
 * paths are compared with scalar versions of the same steps, bit by bit where no hardware estimate
 * is involved. The final test traces equal rays singly and as a packet and expects matching
 * outcomes.
 */
#include "foundation/RayPacket4.h"

#include "TraceDoubles.h"
#include "foundation/BackgroundSample.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace Orvex;
using namespace test;

namespace {

// A mix of every packet-relevant ray state, built the same way each time.
std::vector<std::unique_ptr<Ray>> MixedRays(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // Braces evaluate from left to right, so the three numbers are always drawn in the order x, y,
    // z.
    const auto point = [&] { return Point{value(random), value(random), value(random)}; };
    // Static because the returned rays keep handles to these objects after the function has ended.
    static FakeObject objects[2];
    const RayHit someHit{FakeTraceServices::ObjectHandle(objects[0]), FakeTraceServices::PrimitiveHandle(objects[0])};
    const RayHit otherHit{FakeTraceServices::ObjectHandle(objects[1]), FakeTraceServices::PrimitiveHandle(objects[1])};

    std::vector<std::unique_ptr<Ray>> rays;
    rays.push_back(std::make_unique<EyeRay>(point(), point(), someHit));
    auto shadow = std::make_unique<ShadowRay>(point(), point(), 4.0f, otherHit);
    shadow->lightFlag = true;
    rays.push_back(std::move(shadow));
    auto blocked = std::make_unique<OcclusionRay>(point(), point(), 9.0f, RayHit{}, 0.5f);
    blocked->blocked = true;
    blocked->ignoreOpacity = true;
    rays.push_back(std::move(blocked));
    // Unlike the ray before it, this one is neither blocked nor ignoring opacity, which gives
    // elements 2 and 3 opposite done and opacity masks.
    auto dark = std::make_unique<ShadowRay>(point(), point(), RayHit{});
    dark->ignoreOpacity = false;
    rays.push_back(std::move(dark));
    for (const auto& ray : rays) {
        // Entry and exit are drawn separately, so a segment can be closed, such as entry 2.5 with
        // exit 1.2. Tests that depend on open segments set their own values.
        ray->segmentEntry = std::fabs(value(random));
        ray->segmentExit = std::fabs(value(random)) + 1.0f;
        ray->SetDistances(0.125f, 20.0f + value(random));
        // Lies between 7 and 13, inside the distance range whose upper end is at least 17.
        ray->hitDistance = 10.0f + value(random);
        ray->surfaceParameter = {value(random), value(random)};
    }
    // A hit record with an object but no primitive loads as no hit.
    rays[0]->hitObject = someHit.object;
    rays[1]->hitObject = otherHit.object;
    rays[1]->hitPrimitive = otherHit.primitive;
    return rays;
}

// Fills the caller's array and returns a reference to it, so the call fits inside the
// constructor's argument and the size of four stays in the type. At least four rays must be
// present.
Ray* const (&Pointers(std::vector<std::unique_ptr<Ray>>& rays, Ray* (&storage)[4]))[4]
{
    for (int i = 0; i < 4; ++i)
        storage[i] = rays[i].get();
    return storage;
}

void ExpectSameVector(__m128 a, __m128 b, const char* name)
{
    alignas(16) float x[4];
    alignas(16) float y[4];
    _mm_store_ps(x, a);
    _mm_store_ps(y, b);
    // Compares bits, not values: +0 and -0 count as different, and equal NaN patterns count as the
    // same, which == would reverse. The aligned stores above need the 16-byte alignment.
    EXPECT_EQ(std::memcmp(x, y, sizeof x), 0) << name;
}

void ExpectSameMask(Mask4 a, Mask4 b, const char* name)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i], b[i]) << name << " element " << i;
}

// Within the hardware estimate's error, scaled to the value.
void ExpectReciprocal(float inverse, float d, float relativeTolerance)
{
    const float exact = 1.0f / d;
    // Happens for a zero d and for one as small as -1e-40, whose reciprocal overflows a float. No
    // tolerance can be scaled from infinity, so value and sign must match exactly.
    if (std::isinf(exact)) {
        EXPECT_EQ(inverse, exact) << d;
        return;
    }
    EXPECT_NEAR(inverse, exact, std::fabs(exact) * relativeTolerance) << d;
}

TEST(RayPacket, SseAndScalarLoadAgree)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        auto rays = MixedRays(seed);
        Ray* storage[4];
        RayPacket4 sse(Pointers(rays, storage), true);
        // Copied for its ray pointers; the scalar load then fills the packet again from the same
        // rays.
        RayPacket4 scalar = sse;
        ScalarPacket::Load(scalar);

        ExpectSameVector(sse.originX, scalar.originX, "origin x");
        ExpectSameVector(sse.originY, scalar.originY, "origin y");
        ExpectSameVector(sse.originZ, scalar.originZ, "origin z");
        ExpectSameVector(sse.directionX, scalar.directionX, "direction x");
        ExpectSameVector(sse.directionY, scalar.directionY, "direction y");
        ExpectSameVector(sse.directionZ, scalar.directionZ, "direction z");
        ExpectSameVector(sse.segmentEntry, scalar.segmentEntry, "segment entry");
        ExpectSameVector(sse.segmentExit, scalar.segmentExit, "segment exit");
        ExpectSameVector(sse.minDistance, scalar.minDistance, "minimum");
        ExpectSameVector(sse.maxDistance, scalar.maxDistance, "maximum");
        ExpectSameVector(sse.hitDistance, scalar.hitDistance, "hit distance");
        ExpectSameVector(sse.surfaceU, scalar.surfaceU, "u");
        ExpectSameVector(sse.surfaceV, scalar.surfaceV, "v");
        ExpectSameVector(sse.shadowSign, scalar.shadowSign, "shadow sign");
        ExpectSameMask(sse.lightFlagMask, scalar.lightFlagMask, "light flag");
        ExpectSameMask(sse.opacityTestMask, scalar.opacityTestMask, "opacity test");
        ExpectSameMask(sse.doneMask, scalar.doneMask, "done");
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sse.originHits[i], scalar.originHits[i]);
            EXPECT_EQ(sse.hits[i], scalar.hits[i]);
            // Not compared bit by bit, because the hardware estimate may differ between
            // processors. A tolerance of 1e-6 is beyond the bare estimate, so this also requires
            // refinement.
            ExpectReciprocal(sse.inverseX[i], scalar.directionX[i], 1e-6f);
            ExpectReciprocal(sse.inverseY[i], scalar.directionY[i], 1e-6f);
            ExpectReciprocal(sse.inverseZ[i], scalar.directionZ[i], 1e-6f);
        }
    }
}

TEST(RayPacket, ElementStateComesFromEachRaysClassAndFlags)
{
    auto rays = MixedRays(7);
    Ray* storage[4];
    const RayPacket4 packet(Pointers(rays, storage), false);
    // The expected values follow the order in MixedRays: eye, light-flag shadow, blocked
    // occlusion, plain shadow. Only the two ShadowRay elements get -1; the occlusion ray keeps +1
    // like the eye ray. A set mask has all 32 bits on.
    const float signs[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    const std::uint32_t light[4] = {0, ~0u, 0, 0};
    // Element 2 is clear because its ray ignores opacity, and element 0 because it is an eye ray.
    const std::uint32_t opacity[4] = {0, ~0u, 0, ~0u};
    const std::uint32_t done[4] = {0, 0, ~0u, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(packet.shadowSign[i], signs[i]) << i;
        EXPECT_EQ(packet.lightFlagMask[i], light[i]) << i;
        EXPECT_EQ(packet.opacityTestMask[i], opacity[i]) << i;
        EXPECT_EQ(packet.doneMask[i], done[i]) << i;
        EXPECT_EQ(packet.originHits[i], rays[i]->GetOriginHit());
    }
    EXPECT_EQ(packet.hits[0], RayHit{});
    EXPECT_EQ(packet.hits[1], rays[1]->GetHit());
    EXPECT_FALSE(packet.mixedDirections);
    EXPECT_EQ(packet.rays[2], rays[2].get());
}

TEST(RayPacket, SseAndScalarStoreAgreeAndMarkDoneElementsBlocked)
{
    for (const bool scalarStore : {false, true}) {
        auto rays = MixedRays(3);
        Ray* storage[4];
        RayPacket4 packet(Pointers(rays, storage), true);
        static FakeObject hitObject;
        for (int i = 0; i < 4; ++i) {
            // The values written here are exact in binary, so the checks after the store can use
            // plain equality.
            packet.hitDistance[i] = 1.5f + static_cast<float>(i);
            packet.surfaceU[i] = 0.25f * static_cast<float>(i);
            packet.surfaceV[i] = 0.5f;
            packet.segmentExit[i] = 2.0f;
            packet.hits[i] = {FakeTraceServices::ObjectHandle(hitObject), FakeTraceServices::PrimitiveHandle(hitObject)};
        }
        packet.doneMask[3] = ~0u; // the shadow ray became blocked
        packet.doneMask[0] = ~0u; // an eye ray is never blocked
        if (scalarStore)
            ScalarPacket::Store(packet);
        else
            packet.Store();

        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Ray& ray = *rays[i];
            EXPECT_EQ(ray.hitDistance, 1.5f + static_cast<float>(i));
            EXPECT_EQ(ray.surfaceParameter, (Vector2{0.25f * static_cast<float>(i), 0.5f}));
            EXPECT_EQ(ray.segmentExit, 2.0f);
            EXPECT_TRUE(ray.HasHit());
            // Origin and direction are inputs, so storing must leave them equal to what was
            // loaded.
            EXPECT_EQ(ray.origin.x, packet.originX[i]);
            EXPECT_EQ(ray.direction.z, packet.directionZ[i]);
        }
        // These casts rely on the classes MixedRays puts at each position.
        EXPECT_TRUE(static_cast<ShadowRay&>(*rays[3]).blocked);
        EXPECT_FALSE(static_cast<ShadowRay&>(*rays[1]).blocked);
        // Already blocked when loaded; storing must not clear it.
        EXPECT_TRUE(static_cast<OcclusionRay&>(*rays[2]).blocked);
    }
}

// Refinement is decided for a whole axis: one infinite estimate leaves all four elements with the
// estimate alone. The reason is that a refinement step multiplies the estimate by d, and infinity
// times zero is NaN.
TEST(RayPacket, InverseDirectionsRefineUnlessAnEstimateIsInfinite)
{
    const float tiny = -1e-40f; // denormal: the estimate treats it as zero
    struct Case {
        const char* name;
        float d[4];
        float tolerance; // relative; the estimate alone is good to about 2^-11
        // Entries left out are false, so {false, true} marks element 1 alone.
        bool infinite[4];
    };
    const Case cases[] = {
        {"all finite: refined", {0.5f, -3.0f, 7.25f, 1e-3f}, 1e-6f, {}},
        {"+0 leaves the axis unrefined", {0.0f, -3.0f, 7.25f, 1e-3f}, 1e-3f, {true}},
        {"-0 gives -infinity, not NaN", {0.5f, -0.0f, 7.25f, 1e-3f}, 1e-3f, {false, true}},
        {"negative denormal keeps its sign", {0.5f, tiny, 7.25f, 2.0f}, 1e-3f, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Ray>> rays;
        // The case's values go into x and z while y stays 1, which shows that an infinite estimate
        // on one axis does not stop the refinement of another.
        for (int i = 0; i < 4; ++i)
            rays.push_back(std::make_unique<EyeRay>(Point{}, Vector3{c.d[i], 1.0f, c.d[i]}, RayHit{}));
        Ray* storage[4];
        const RayPacket4 packet(Pointers(rays, storage), true);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // The y axis has no zero: always refined.
            ExpectReciprocal(packet.inverseY[i], 1.0f, 1e-6f);
            for (const __m128* axis : {&packet.inverseX, &packet.inverseZ}) {
                const float inverse = (*axis)[i];
                EXPECT_FALSE(std::isnan(inverse));
                if (c.infinite[i]) {
                    EXPECT_TRUE(std::isinf(inverse));
                    // The sign has to survive: -0 and the negative denormal must give minus
                    // infinity, as a positive one would send the ray the wrong way through an
                    // axis.
                    EXPECT_EQ(std::signbit(inverse), std::signbit(c.d[i]));
                } else {
                    ExpectReciprocal(inverse, c.d[i], c.tolerance);
                }
            }
        }
    }
}

TEST(RayPacket, LiveElementsHaveAnOpenSegmentAndAreNotDone)
{
    auto rays = MixedRays(5);
    // Entry beyond exit leaves nothing of the segment, so this element is not live although it is
    // not done.
    rays[0]->segmentEntry = 3.0f;
    rays[0]->segmentExit = 1.0f;
    // An entry equal to the exit still counts as open, so the comparison must include equality.
    rays[1]->segmentEntry = rays[1]->segmentExit = 2.0f;
    rays[3]->segmentEntry = 0.0f;
    rays[3]->segmentExit = 1.0f;
    Ray* storage[4];
    const RayPacket4 packet(Pointers(rays, storage), true);
    EXPECT_FALSE(packet.IsLive(0));
    EXPECT_TRUE(packet.IsLive(1));
    EXPECT_FALSE(packet.IsLive(2)); // blocked
    EXPECT_TRUE(packet.IsLive(3));
    // Bit i stands for element i: elements 1 and 3 give 2 + 8 = 10.
    EXPECT_EQ(packet.LiveBits(), 0b1010u);
}

// The same four rays traced one by one and as a packet give the same hits and results.
TEST(RayPacket, PacketTraceAgreesWithSingleTraces)
{
    FakeTraceServices services;
    FakeMaterial opaque{true, 0.0f, true};
    FakeMaterial glass{false, 0.5f, true};
    FakeObject& floor = services.AddPlane(-2.0f, &opaque);
    services.AddPlane(-1.0f, &glass);
    RecordingAllocator allocator;
    FakeReceiver receiver{&allocator};

    // Holds one set of rays with the places their results go. The rays keep addresses of the slots
    // and the light, so an object must not be moved once built; build therefore fills it in place.
    struct Traced {
        std::vector<std::unique_ptr<Ray>> rays;
        Sample* slots[4] = {};
        FakeLightSample light;
    };
    const auto build = [&](Traced& traced) {
        auto primary = std::make_unique<PrimaryEyeRay>(Point{}, Vector3{0.0f, 0.3f, 1.0f}); // leaves the scene
        primary->framebufferSample = ReceiverHandle(receiver);
        traced.rays.push_back(std::move(primary));
        // Meets the plane at -1 before the one at -2, so its result is a material sample.
        traced.rays.push_back(std::make_unique<EyeRay>(Point{}, Vector3{0.1f, 0.0f, -1.0f}, RayHit{}));
        auto shadow = std::make_unique<ShadowRay>(Point{}, Vector3{0.0f, 0.1f, -1.0f}, RayHit{});
        shadow->SetOwner(&traced.light, nullptr);
        traced.rays.push_back(std::move(shadow));
        // Starts on the floor, so it passes it and leaves.
        traced.rays.push_back(std::make_unique<EyeRay>(Point{0.0f, 0.0f, -2.0f}, Vector3{0.0f, 0.0f, -1.0f},
                                                       RayHit{FakeTraceServices::ObjectHandle(floor),
                                                              FakeTraceServices::PrimitiveHandle(floor)}));
        // The shadow ray already reports to the light, and giving it a slot here would replace
        // that owner.
        for (int i = 0; i < 4; ++i)
            if (i != 2)
                traced.rays[i]->SetOwner(nullptr, &traced.slots[i]);
    };

    Traced single;
    Traced packed;
    build(single);
    build(packed);
    EyeRay parent(Point{}, Vector3{0.0f, 0.0f, 1.0f}, RayHit{});
    // Traced rays must end up one level deeper than the current ray: 6 for both ways of tracing.
    parent.SetDepth(5);

    TraceContext singleContext;
    singleContext.currentRay = &parent;
    for (auto& ray : single.rays)
        singleContext.Trace(*ray);
    TraceContext packetContext;
    packetContext.currentRay = &parent;
    Ray* storage[4];
    RayPacket4 packet(Pointers(packed.rays, storage), true);
    packetContext.TracePacket(packet);
    // The single traces ran earlier, so a count of one shows that they did not use the packet call
    // and that the four rays shared one.
    EXPECT_EQ(services.packetCalls, 1);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Ray& a = *single.rays[i];
        const Ray& b = *packed.rays[i];
        EXPECT_EQ(a.hitObject != nullptr, b.hitObject != nullptr);
        EXPECT_EQ(a.hitDistance, b.hitDistance);
        EXPECT_EQ(a.surfaceParameter, b.surfaceParameter);
        EXPECT_EQ(a.GetDepth(), 6);
        EXPECT_EQ(b.GetDepth(), 6);
        // Each way of tracing creates its own samples, so only presence and kind can be compared,
        // not the pointers.
        EXPECT_EQ(single.slots[i] == nullptr, packed.slots[i] == nullptr);
        // dynamic_cast of a null pointer gives null, so the shadow ray's unused slot compares as
        // false on both sides.
        EXPECT_EQ(dynamic_cast<BackgroundSample*>(single.slots[i]) != nullptr,
                  dynamic_cast<BackgroundSample*>(packed.slots[i]) != nullptr);
    }
    EXPECT_NE(dynamic_cast<BackgroundSample*>(packed.slots[0]), nullptr);
    EXPECT_NE(dynamic_cast<FakeMaterialSample*>(packed.slots[1]), nullptr);
    EXPECT_NE(dynamic_cast<BackgroundSample*>(packed.slots[3]), nullptr);
    EXPECT_TRUE(single.light.occluded);
    EXPECT_TRUE(packed.light.occluded);
    EXPECT_TRUE(static_cast<ShadowRay&>(*packed.rays[2]).blocked);
    // The receiver comes from the primary eye ray, the one element whose framebufferSample was
    // set.
    EXPECT_EQ(packetContext.receiver, ReceiverHandle(receiver));
}

} // namespace
