/*
 * Runs the light-cut selection on a small scene and compares the chosen entries with sums over all
 * the virtual lights. CutScene fills and builds the tree once; each call to Cut then replaces the
 * previous entries, which the tests read through CutIntensity or directly. The tests cover
 * accuracy, occlusion, the size limit, a tree of one light, clamping, and the re-scaling done when
 * no clamp is given.
 */
#include "gi/LightCutConstructor.h"

#include "GITestDoubles.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "gi/VirtualLightsTree.h"
#include "lights/LightDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using Orvex::LightCutPrivate::CutEntries;
using Orvex::LightCutPrivate::LightCutConstructorHelper;

constexpr float kNoClamp = 1e30f; // above every weight: no re-scaling, no clamp

// Virtual lights on a ceiling at z = 3 facing down, shading points on the floor facing up,
// an optional opaque plane between them.
struct CutScene {
    test::LightTraceServices services;
    test::FakeMaterial opaque;
    test::RecordSet set;
    // Takes the address of the set's records, so it is declared after the set and built only once
    // they have all been added.
    Orvex::VirtualLightsTree tree{&set.list.records};
    Orvex::PassThroughAllocator allocator;
    Orvex::TraceContext context;
    test::FakeLitSample lit;

    CutScene(int count, bool occluded, unsigned seed = 3)
    {
        // Seeding the worker generator along with the local one makes draws from either repeat
        // from run to run.
        Orvex::GetWorkerMersenne().Seed(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < count; ++i)
            set.Add({u(random) * 8 - 4, u(random) * 8 - 4, 3}, {0, 0, -1}, {u(random), u(random), u(random), 1});
        tree.Build(12.0f);
        if (occluded)
            services.fake.AddPlane(1.5f, &opaque, &opaque);
        context.PushAllocator(&allocator);
    }
    ~CutScene()
    {
        // The destructor body runs before the members are destroyed, so the allocator is still
        // there to take the entries back.
        for (auto* entry : cut)
            entry->ReleaseTo(allocator);
    }

    std::optional<float> Cut(const Orvex::Point& p, std::uint32_t limit, std::optional<float> clamp, bool reduced = false)
    {
        // Entries of the previous cut end here, so a test must read them before it asks for
        // another.
        for (auto* entry : cut)
            entry->ReleaseTo(allocator);
        cut.clear();
        lit.position = p;
        LightCutConstructorHelper helper(p, {0, 0, 1}, 0.0f, lit, tree.GetRoot(), limit, clamp);
        return helper.Select(cut, context, reduced);
    }

    float CutIntensity() const
    {
        float sum = 0.0f;
        for (const auto* entry : cut)
            sum += entry->GetMeanIntensity() * entry->GetScale();
        return sum;
    }

    float BruteForce(const Orvex::Point& p) const
    {
        // The start is lifted 1e-4 along the normal.
        const Orvex::Point o = p + Orvex::Normal{0, 0, 1} * 1e-5f * 10.0f;
        float sum = 0.0f;
        for (const auto* record : set.list.records) {
            const Orvex::Vector3 d = record->GetPosition() - o;
            const float dist2 = Orvex::Dot(d, d);
            const Orvex::Vector3 u = d / std::sqrt(dist2);
            // The floor faces straight up and the lights straight down, so both cosines equal u.z.
            // A light directly overhead adds about 1 / 9 of its intensity. Visibility is ignored,
            // so the sum only suits scenes without the plane.
            sum += u.z * u.z / dist2 * Orvex::Intensity(record->GetPower());
        }
        return sum;
    }

    CutEntries cut;
};

TEST(LightCut, AgreesWithBruteForceOverEveryVirtualLight)
{
    CutScene scene(400, false);
    for (const Orvex::Point p : {Orvex::Point{0, 0, 0}, Orvex::Point{3, -2, 0}, Orvex::Point{-6, 5, 0}}) {
        // The limit of 1000 exceeds the 400 lights, so it cannot be what stops the refinement.
        EXPECT_FALSE(scene.Cut(p, 1000, kNoClamp).has_value());
        const float brute = scene.BruteForce(p);
        EXPECT_NEAR(scene.CutIntensity(), brute, 0.05f * brute) << p.x;
        EXPECT_LT(scene.cut.size(), 400u);
        EXPECT_GT(scene.cut.size(), 1u);
    }
}

TEST(LightCut, OccludedSceneGivesAnEmptyCut)
{
    CutScene scene(50, true);
    EXPECT_FALSE(scene.Cut({0, 0, 0}, 100, kNoClamp).has_value());
    EXPECT_TRUE(scene.cut.empty());
}

TEST(LightCut, LimitsAndLeafRoot)
{
    CutScene scene(50, false);
    scene.Cut({0, 0, 0}, 0, kNoClamp);
    EXPECT_EQ(scene.cut.size(), 1u);
    scene.Cut({0, 0, 0}, 1, kNoClamp);
    EXPECT_EQ(scene.cut.size(), 1u);
    scene.Cut({0, 0, 0}, 10, kNoClamp);
    // One entry above the limit is accepted.
    EXPECT_LE(scene.cut.size(), 11u);

    CutScene single(1, false);
    single.Cut({0, 0, 0}, 100, kNoClamp);
    ASSERT_EQ(single.cut.size(), 1u);
    // With one light the root is a leaf, so the entry must refer to that very record, and no
    // clustering error is left to tolerate.
    EXPECT_EQ(&static_cast<const Orvex::GILight*>(single.cut[0]->GetLight())->GetRecord(), single.set.list.records[0]);
    EXPECT_NEAR(single.CutIntensity(), single.BruteForce({0, 0, 0}), 1e-6f);
}

TEST(LightCut, ClampOfZeroRemovesEverything)
{
    CutScene scene(30, false);
    const auto clamp = scene.Cut({0, 0, 0}, 100, 0.0f);
    // Zero is a real clamp value, told apart from no clamp by the optional being set.
    ASSERT_TRUE(clamp.has_value());
    EXPECT_EQ(*clamp, 0.0f);
    EXPECT_EQ(scene.CutIntensity(), 0.0f);
}

TEST(LightCut, ReScaledEntryMeetsItsBoundAtItsStep)
{
    for (const bool reduced : {false, true}) {
        CutScene scene(60, false);
        EXPECT_FALSE(scene.Cut({0, 0, 0}, 1000, std::nullopt, reduced).has_value());
        const float threshold = reduced ? 0.04f : 0.01f;
        // Walking the cut in its final order, each re-scaled entry's share of the total that
        // remains after its own step equals its bound.
        float total = 0.0f;
        for (const auto* entry : scene.cut)
            total += entry->GetMeanIntensity();
        int rescaled = 0;
        for (const auto* entry : scene.cut) {
            if (entry->GetScale() == 1.0f)
                continue;
            const float m = entry->GetMeanIntensity();
            total -= m * (1.0f - entry->GetScale());
            // A cluster of 5 lights may hold 5% of the total, or 20% when reduced. With a total of
            // 10, a mean of 4 and a bound of 0.05, the scale is about 0.079: the entry keeps 0.316
            // of a remaining 6.316, which is 5%.
            const float bound = std::min(static_cast<float>(entry->GetLightCount()) * threshold, 1.0f);
            EXPECT_NEAR(entry->GetScale() * m / total, bound, 1e-3f * bound);
            ++rescaled;
        }
        // Without a re-scaled entry the loop would check nothing and still pass.
        EXPECT_GT(rescaled, 0);
    }
}

} // namespace
