/*
 * Checks that walking a KD tree with single rays or packets of four finds what testing all objects
 * would find, and that it visits no more leaves than expected. A Scene builds the tree over a
 * BoxField, and the tree calls back into whatever leaf tester the trace is given. CountingLeaf as
 * the tester shows which objects were offered and in what order, while the BoxField itself yields
 * real hits. The hand-made scenes pin single rules of the walk with small numbers. The seeded
 * random scenes then compare whole results with brute force, on one thread and on several.
 */
#include "geometry/KDTreeTraversal.h"

#include "BoxField.h"
#include "foundation/ParallelFor.h"
#include "geometry/ExhaustiveSweepSplitter.h"
#include "geometry/KDTreeBuild.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace Orvex;
using namespace test;

namespace {

// All boxes fill 0 to 1 in y and z, so a ray along x at y = z = 0.5 passes through each one in its
// path and only the x extents decide the outcome.
BoxObject Box(float x0, float x1)
{
    return {{{x0, 0, 0}, {x1, 1, 1}}};
}

// Records the objects each leaf test is asked for; never reports a hit.
struct CountingLeaf {
    // Answering false keeps the ray's range from shrinking, so the walk goes on through every leaf
    // the ray reaches.
    bool Test(std::uint32_t j, Ray&)
    {
        single.push_back(j);
        return false;
    }
    Mask4 TestPacket(std::uint32_t j, RayPacket4&)
    {
        packets.push_back(j);
        return Mask4{};
    }
    void Prefetch(std::uint32_t) const {}
    std::uintptr_t Address(std::uint32_t) const { return 0; } // nothing worth fetching

    std::vector<std::uint32_t> single;
    std::vector<std::uint32_t> packets;
};

struct Scene {
    Scene(std::vector<BoxObject> boxes, const KDTreeSplitter& splitter) : field(std::move(boxes))
    {
        // Runs after both members exist. An object's index in the tree is its position in the list
        // of boxes, which is what the tests compare against.
        tree.Build(splitter, field);
    }

    BoxField field;
    KDTree tree;
};

EyeRay RayFrom(const Point& origin, const Vector3& direction)
{
    EyeRay ray(origin, direction, RayHit{});
    ray.SetDistances(0.0f, kRayInfinity);
    return ray;
}

// Compares bytes, not float values, so 0 and -0 count as different and a NaN equals its own copy.
bool SameBits(__m128 a, __m128 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(KDTreeTraversal, UnbuiltTreeLeavesRaysAlone)
{
    KDTree tree;
    CountingLeaf leaf;
    EyeRay ray = RayFrom({0, 0, 0}, {1, 0, 0});
    // Values no default would give by chance, so an untouched segment can be told from one that
    // was written.
    ray.segmentEntry = 3.0f;
    ray.segmentExit = 4.0f;
    EXPECT_FALSE(tree.Intersect(ray, leaf));
    EXPECT_EQ(ray.segmentEntry, 3.0f);
    EXPECT_EQ(ray.segmentExit, 4.0f);

    EyeRay rays[4] = {ray, ray, ray, ray};
    RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], false);
    const __m128 entry = packet.segmentEntry;
    EXPECT_EQ(MaskBits(tree.IntersectPacket(packet, leaf)), 0u);
    EXPECT_TRUE(SameBits(packet.segmentEntry, entry));
    EXPECT_TRUE(leaf.single.empty() && leaf.packets.empty());
}

TEST(KDTreeTraversal, RaysThatCannotReachTheBoundsVisitNoLeaf)
{
    Scene scene({Box(0, 1), Box(2, 3)}, ExhaustiveSweepSplitter());
    const struct {
        const char* name;
        Point origin;
        Vector3 direction;
        // The last case starts at x = -5 and may travel 2, so it ends at -3, short of the bounds
        // that begin at 0.
        float maxDistance;
    } cases[] = {
        {"misses", {-5, 3, 0.5f}, {1, 0, 0}, kRayInfinity},
        {"points away", {-5, 0.5f, 0.5f}, {-1, 0, 0}, kRayInfinity},
        {"ends before", {-5, 0.5f, 0.5f}, {1, 0, 0}, 2.0f},
    };
    for (const auto& c : cases) {
        CountingLeaf leaf;
        EyeRay ray = RayFrom(c.origin, c.direction);
        ray.SetDistances(0.0f, c.maxDistance);
        // An entry of -1 and an exit of 99 must survive: a ray that misses the bounds gets no
        // segment written.
        ray.segmentEntry = -1.0f;
        ray.segmentExit = 99.0f;
        EXPECT_FALSE(scene.tree.Intersect(ray, leaf)) << c.name;
        EXPECT_TRUE(leaf.single.empty()) << c.name;
        EXPECT_EQ(ray.segmentEntry, -1.0f) << c.name;
        EXPECT_EQ(ray.segmentExit, 99.0f) << c.name;
    }
}

TEST(KDTreeTraversal, MailboxRemembersTheLastEightObjects)
{
    // Object 0 spans both leaves; the lower leaf holds `others` more objects
    // after it, and the ray passes through both leaves.
    const struct {
        int others;
        // With 7 others, object 0 is still among the last eight when the upper leaf offers it
        // again, so it is tested once. The eighth pushes it out, so it is tested twice and the
        // total is 8 + 2 = 10.
        std::size_t testsOfObject0;
    } cases[] = {{0, 1}, {7, 1}, {8, 2}};
    for (const auto& c : cases) {
        std::vector<BoxObject> boxes = {Box(0, 10)};
        for (int k = 0; k < c.others; ++k)
            boxes.push_back(Box(1, 2));
        Scene scene(boxes, FixedSplitter(0, 5.0f));
        CountingLeaf leaf;
        EyeRay ray = RayFrom({-1, 0.5f, 0.5f}, {1, 0, 0});
        scene.tree.Intersect(ray, leaf);
        EXPECT_EQ(std::count(leaf.single.begin(), leaf.single.end(), 0u), c.testsOfObject0) << c.others;
        EXPECT_EQ(leaf.single.size(), c.others + c.testsOfObject0) << c.others;
    }
}

TEST(KDTreeTraversal, StopsOnceNoNearerHitCanFollow)
{
    // Object 0 spans both leaves, object 1 lies in the upper one. From inside
    // object 0 its surface is hit beyond the plane, so a closest-hit ray goes
    // on and finds object 1 nearer; an any-hit ray is done at the first leaf.
    Scene scene({Box(0, 10), Box(7, 8)}, FixedSplitter(0, 5.0f));

    EyeRay inside = RayFrom({1, 0.5f, 0.5f}, {1, 0, 0});
    EXPECT_TRUE(scene.tree.Intersect(inside, scene.field));
    EXPECT_EQ(inside.hitObject, scene.field.Handle(1));
    // Object 1 begins at x = 7 and the ray at x = 1, giving 6; the far side of object 0 at x = 10
    // would give 9.
    EXPECT_EQ(inside.hitDistance, 6.0f);

    // Clears the tests made for the previous ray, so that the count below belongs to the probe
    // alone.
    scene.field.ResetCounts();
    ShadowRay probe({1, 0.5f, 0.5f}, {1, 0, 0}, kRayInfinity, RayHit{});
    EXPECT_TRUE(scene.tree.Intersect(probe, scene.field));
    EXPECT_TRUE(probe.blocked);
    EXPECT_EQ(scene.field.TestCount(1), 0);

    scene.field.ResetCounts();
    // This ray enters object 0 at distance 1, before the plane at distance 6, so nothing in the
    // upper leaf can be nearer and object 1 is never tested.
    EyeRay outside = RayFrom({-1, 0.5f, 0.5f}, {1, 0, 0});
    EXPECT_TRUE(scene.tree.Intersect(outside, scene.field));
    EXPECT_EQ(outside.hitObject, scene.field.Handle(0));
    EXPECT_EQ(scene.field.TestCount(1), 0);
}

TEST(KDTreeTraversal, RayInASplitPlaneVisitsTheFarChildOnly)
{
    Scene scene({Box(4, 5), Box(5, 6)}, FixedSplitter(0, 5.0f));
    const struct {
        float directionX;
        // The two zeros compare equal, so only the sign bit can pick the side: +0 leads to the
        // upper box, -0 to the lower one.
        std::uint32_t object;
    } cases[] = {{+0.0f, 1}, {-0.0f, 0}};
    for (const auto& c : cases) {
        CountingLeaf leaf;
        EyeRay ray = RayFrom({5, -1, 0.5f}, {c.directionX, 1, 0});
        scene.tree.Intersect(ray, leaf);
        EXPECT_EQ(leaf.single, std::vector<std::uint32_t>{c.object}) << std::signbit(c.directionX);
    }
}

TEST(KDTreeTraversal, MixedSignsFallBackToSingleRaysUnlessTheyShareAnOrigin)
{
    Scene scene({Box(0, 1), Box(2, 3), Box(4, 5), Box(6, 7)}, ExhaustiveSweepSplitter());
    // The third ray alone runs towards lower x; y and z are positive for all four, so x is the one
    // axis with mixed signs.
    const float directionsX[4] = {1, 1, -1, 1};
    for (const bool shared : {false, true}) {
        std::vector<EyeRay> rays;
        for (float x : directionsX)
            rays.push_back(RayFrom({3.5f, 0.5f, 0.5f}, {x, 0.01f, 0.02f}));
        RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], shared);
        CountingLeaf leaf;
        scene.tree.IntersectPacket(packet, leaf);
        // One leaf list must be empty and the other filled, which shows that the packet was walked
        // either wholly as single rays or wholly as a packet.
        EXPECT_EQ(leaf.single.empty(), shared) << shared;
        EXPECT_EQ(leaf.packets.empty(), !shared) << shared;
    }
}

TEST(KDTreeTraversal, SharedOriginInASplitPlaneReachesBothSides)
{
    // The plane x = 5 lies in the gap between the boxes, one unit from the upper face of object 0
    // at 4 and from the lower face of object 1 at 6. Both directions therefore expect distance 1.
    Scene scene({Box(3, 4), Box(6, 7)}, FixedSplitter(0, 5.0f));
    const float directionsX[4] = {1, -1, -1, 1};
    std::vector<EyeRay> rays;
    for (float x : directionsX)
        rays.push_back(RayFrom({5, 0.5f, 0.5f}, {x, 0, 0}));
    RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], true);
    EXPECT_EQ(MaskBits(scene.tree.IntersectPacket(packet, scene.field)), 0b1111u);
    // Results reach the four rays here, so their hit fields must not be read earlier.
    packet.Store();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rays[i].hitObject, scene.field.Handle(directionsX[i] > 0 ? 1 : 0)) << i;
        EXPECT_EQ(rays[i].hitDistance, 1.0f) << i;
    }
}

TEST(KDTreeStacks, RefuseWorkersBeyondTheirProcessors)
{
    KDTreeStacks stacks;
    // Two workers make 0 and 1 the valid indices; 2 and -1 lie just outside either end.
    stacks.Allocate(2, 5);
    EXPECT_NE(stacks.Rays(1), nullptr);
    // Aligned SSE loads and stores need a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(stacks.Packets(1)) % 16, 0u);
    EXPECT_THROW(stacks.Rays(2), std::out_of_range);
    EXPECT_THROW(stacks.Packets(-1), std::out_of_range);
}

// Random box scenes, every traversal compared with testing every object.
class RandomScene : public ::testing::TestWithParam<unsigned> {
protected:
    RandomScene() : random(GetParam()), scene(RandomBoxes(random, 150), ExhaustiveSweepSplitter()) {}

    Point RandomOrigin() { return {place(random), place(random), place(random)}; }

    Vector3 RandomDirection()
    {
        Vector3 d = Normalise({unit(random), unit(random), unit(random)});
        // Axis-parallel rays, with zeros of either sign; never the zero vector.
        const int keep = static_cast<int>(3.0f * chance(random)) % 3;
        // The axis in keep is passed over: a draw of 0.5 gives 1, so x and z may be zeroed but y
        // stays. The remainder by 3 keeps the index valid even if the draw rounds up to 1. Zeroing
        // comes after normalising, so such a direction is shorter than unit length.
        for (int axis = 0; axis < 3; ++axis)
            if (axis != keep && chance(random) < 0.1f)
                d[axis] = chance(random) < 0.5f ? 0.0f : -0.0f;
        return d;
    }

    template <class R>
    void RandomRange(R& ray)
    {
        const float minimum = chance(random) < 0.5f ? 0.0f : 2.0f * chance(random);
        // Built on top of the minimum so that the range is never inverted: a minimum of 1.5 and a
        // last draw of 0.25 give a maximum of 4.5.
        const float maximum = chance(random) < 0.5f ? kRayInfinity : minimum + 12.0f * chance(random);
        ray.SetDistances(minimum, maximum);
    }

    // The same ray traced by the tree and by brute force.
    static void ExpectSameHit(const Ray& traced, bool tracedAnswer, const Ray& reference, bool referenceAnswer)
    {
        EXPECT_EQ(tracedAnswer, referenceAnswer);
        EXPECT_EQ(traced.hitObject, reference.hitObject);
        // Exact equality is intended, with no tolerance: the order in which objects are tested
        // must not change the nearest distance.
        EXPECT_EQ(traced.hitDistance, reference.hitDistance);
        EXPECT_EQ(traced.segmentEntry, reference.segmentEntry);
        EXPECT_EQ(traced.segmentExit, reference.segmentExit);
        if (traced.IsAnyHit()) {
            EXPECT_EQ(static_cast<const ProbeRay&>(traced).blocked, referenceAnswer);
        }
    }

    // Must stay declared before the scene, because members are initialised in declaration order
    // and the scene draws its boxes from this generator.
    std::mt19937 random;
    std::uniform_real_distribution<float> place{-3.0f, 13.0f};
    std::uniform_real_distribution<float> unit{-1.0f, 1.0f};
    std::uniform_real_distribution<float> chance{0.0f, 1.0f};
    Scene scene;
};

TEST_P(RandomScene, SingleRaysAgreeWithBruteForce)
{
    int hits = 0;
    for (int k = 0; k < 400; ++k) {
        EyeRay ray = RayFrom(RandomOrigin(), RandomDirection());
        RandomRange(ray);
        // Copied before the trace, which writes its hit into the ray; brute force has to start
        // from the same untouched state.
        EyeRay reference = ray;
        const bool answer = scene.tree.Intersect(ray, scene.field);
        // Brute force runs while the arguments are evaluated and the reference is bound by
        // reference, so the comparison sees its finished hit.
        ExpectSameHit(ray, answer, reference, scene.field.BruteForce(reference));
        hits += answer;

        ShadowRay probe(RandomOrigin(), RandomDirection(), kRayInfinity, RayHit{});
        RandomRange(probe);
        ShadowRay probeReference = probe;
        const bool blocked = scene.tree.Intersect(probe, scene.field);
        // For probes only the answer is compared, not the object: an any-hit ray may stop at
        // whichever blocker it meets first.
        EXPECT_EQ(blocked, scene.field.BruteForce(probeReference));
        EXPECT_EQ(probe.blocked, probeReference.blocked);
    }
    EXPECT_GT(hits, 40); // the scenes are not trivially empty
}

TEST_P(RandomScene, PacketsAgreeWithBruteForce)
{
    enum Kind { kSharedOrigin, kSameSigns, kAnyDirections };
    for (int k = 0; k < 300; ++k) {
        const Kind kind = static_cast<Kind>(k % 3);
        // With the kind taken modulo 3 and this modulo 2, the 300 packets cover all six
        // combinations, 50 times each.
        const bool probes = k % 2 == 1;
        const Point shared = RandomOrigin();
        const Vector3 signs = RandomDirection();

        std::vector<std::unique_ptr<Ray>> rays;
        std::vector<std::unique_ptr<Ray>> references;
        for (int i = 0; i < 4; ++i) {
            const Point origin = kind == kSharedOrigin ? shared : RandomOrigin();
            Vector3 direction = RandomDirection();
            // Copying the sign bit also gives zeros the sign of their axis, so the four rays agree
            // even where a component is 0 or -0.
            if (kind == kSameSigns)
                for (int axis = 0; axis < 3; ++axis)
                    direction[axis] = std::copysign(direction[axis], signs[axis]);
            std::unique_ptr<Ray> ray;
            if (probes)
                ray = std::make_unique<ShadowRay>(origin, direction, kRayInfinity, RayHit{});
            else
                ray = std::make_unique<EyeRay>(origin, direction, RayHit{});
            RandomRange(*ray);
            // Taken after the range is set and before the packet is traced, so both sides start
            // alike. The copy is made as the concrete type, since copying through the base would
            // slice it.
            references.push_back(probes ? std::unique_ptr<Ray>(new ShadowRay(static_cast<ShadowRay&>(*ray)))
                                        : std::unique_ptr<Ray>(new EyeRay(static_cast<EyeRay&>(*ray))));
            rays.push_back(std::move(ray));
        }

        RayPacket4 packet(rays[0].get(), rays[1].get(), rays[2].get(), rays[3].get(), kind == kSharedOrigin);
        const __m128 entry = packet.segmentEntry;
        const __m128 exit = packet.segmentExit;
        const Mask4 mask = scene.tree.IntersectPacket(packet, scene.field);
        // The walk may narrow segments as it descends, but the caller's packet must come back with
        // the bits it had.
        EXPECT_TRUE(SameBits(packet.segmentEntry, entry));
        EXPECT_TRUE(SameBits(packet.segmentExit, exit));
        packet.Store();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(::testing::Message() << "packet " << k << " ray " << i);
            // Updates the reference ray as well as answering, so it has to precede the comparison
            // below.
            const bool referenceAnswer = scene.field.BruteForce(*references[i]);
            EXPECT_EQ(mask[i] != 0, referenceAnswer);
            if (probes) {
                EXPECT_EQ(static_cast<ShadowRay&>(*rays[i]).blocked, referenceAnswer);
            } else {
                ExpectSameHit(*rays[i], mask[i] != 0, *references[i], referenceAnswer);
            }
        }
    }
}

TEST_P(RandomScene, WorkersTraverseOneTreeAtOnce)
{
    constexpr int kRays = 2000;
    std::vector<EyeRay> rays;
    for (int k = 0; k < kRays; ++k)
        rays.push_back(RayFrom(RandomOrigin(), RandomDirection()));
    std::vector<EyeRay> references = rays;
    // Chars rather than bools, because a vector of bool packs neighbours into shared words and
    // parallel writes to them would race.
    std::vector<char> answers(kRays);
    // Each index writes its own ray and its own answer, while all workers share the one tree and
    // field.
    ParallelFor(0, kRays, [&](std::uint64_t k) { answers[k] = scene.tree.Intersect(rays[k], scene.field); });
    for (int k = 0; k < kRays; ++k)
        ExpectSameHit(rays[k], answers[k] != 0, references[k], scene.field.BruteForce(references[k]));
}

// Each test gets a new fixture per seed, so the three tests of one seed see the same boxes.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomScene, ::testing::Values(1u, 2u, 3u));

} // namespace
