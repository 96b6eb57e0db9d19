// The GI buffer over a scene: generation into virtual lights, a tree and a published cache;
// what leaves it without a cache; power updates without tracing again; the scene size.
#include "PhotonWorld.h"

#include "gi/GIBuffer.h"
#include "gi/LightCutCache.h"
#include "lights/PhotonSampleAllocator.h"
#include "materials/IndirectLightSource.h"

#include <cmath>
#include <stdexcept>

namespace gt {
namespace {

// Adds one step to the photon world: a generation run with the skip-wait flag set on purpose,
// because the flag is global and clearing the scene also changes it.
class GIBufferTest : public PhotonWorld {
protected:
    // Clearing the scene asks running work to stop; generation here is not to be cancelled.
    bool Generate(GIBuffer& buffer, std::uint32_t budget, std::int32_t limit, bool cancelled = false)
    {
        // With the flag true the photons are still traced but the tree build gives up. It is
        // lowered again whatever the result, so later work is not cut short.
        SetSkipWait(cancelled);
        const bool generated = buffer.Generate(budget, limit);
        SetSkipWait(false);
        return generated;
    }
};

TEST_F(GIBufferTest, AKivFloorLitByAPointLightGetsVirtualLightsAndAPublishedCache)
{
    AddKivFloor();
    AddPointLight(30, {0.0f, 0.0f, 1.0f});
    {
        // The inner block ends the buffer's life before the last check, which expects its cache to
        // be withdrawn as the indirect light source.
        GIBuffer buffer(GetGlobalScene(), true);
        // Set before generating, to show that the new cache takes over the buffer's resolution.
        buffer.SetResolution(3);
        ASSERT_TRUE(Generate(buffer, 1000, 50));
        // The only light gets the whole budget.
        EXPECT_EQ(dynamic_cast<Light*>(Node(30))->GetPhotonCount(), 1000u);
        // About 295 of 1000 photons reach the floor, each leaving one light.
        EXPECT_GT(buffer.GetRecords().size(), 200u);
        // From 1 above its centre, the floor of half width 2 fills 4 atan(4/3) = 3.71 of the 12.57
        // steradians around the light, or 0.295. A photon that bounces off the flat floor has
        // nothing else to hit, hence one record each. The limits lie several standard deviations
        // (about 14) away.
        EXPECT_LT(buffer.GetRecords().size(), 400u);
        ASSERT_NE(buffer.GetTree().GetRoot(), nullptr);
        // Every record is counted once under the root.
        EXPECT_EQ(buffer.GetTree().GetRoot()->lightCount, static_cast<std::int32_t>(buffer.GetRecords().size()));
        ASSERT_TRUE(buffer.HasLightCutCache());
        EXPECT_EQ(GetIndirectLightSource(), buffer.GetLightCutCache());
        EXPECT_EQ(buffer.GetLightCutCache()->GetCutLimit(), 50);
        EXPECT_EQ(buffer.GetLightCutCache()->GetResolution(), 3u);
        // Nothing has been shaded yet, so the cache holds no cuts.
        EXPECT_EQ(buffer.CountCachedLights(), 0u);
        // Lights take photon samples from the buffer only while it shoots.
        EXPECT_THROW(GetPhotonSampleAllocator(), std::logic_error);

        // Changes made after generating must reach the cache already published, not just the
        // buffer.
        buffer.SetCutLimit(20);
        buffer.SetResolution(0);
        EXPECT_EQ(buffer.GetLightCutCache()->GetCutLimit(), 20);
        EXPECT_EQ(buffer.GetLightCutCache()->GetResolution(), 0u);
        EXPECT_EQ(buffer.GetResolution(), 0u);
    }
    EXPECT_EQ(GetIndirectLightSource(), nullptr);
}

TEST_F(GIBufferTest, WithoutAPhotonDepositedThereIsNoCache)
{
    struct Case {
        const char* name;
        bool floor;
        int lights;
        std::uint32_t budget;
        bool cancelled;
    };
    // The first three cases deposit nothing: 2 photons cannot serve 3 lights, there is no light to
    // shoot, or there is no surface to meet. The last deposits photons but gets no tree.
    const Case cases[] = {
        {"a budget below the light count", true, 3, 2, false},
        {"no light", true, 0, 10000, false},
        {"nothing to hit", false, 1, 1000, false},
        {"a cancelled tree build", true, 1, 1000, true},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty scene. This also raises the stop flag, which Generate
        // then sets as the case wants.
        Apply(I::ClearScene{});
        if (c.floor)
            AddKivFloor();
        for (int i = 0; i < c.lights; ++i)
            AddPointLight(30 + i, {static_cast<float>(i), 0.0f, 1.0f});
        GIBuffer buffer(GetGlobalScene(), true);
        EXPECT_FALSE(Generate(buffer, c.budget, 100, c.cancelled)) << c.name;
        // Records remain only in the cancelled case, where shooting has finished before the tree
        // build stops.
        EXPECT_EQ(buffer.GetRecords().empty(), !c.cancelled) << c.name;
        EXPECT_EQ(buffer.GetTree().GetRoot(), nullptr) << c.name;
        EXPECT_FALSE(buffer.HasLightCutCache()) << c.name;
        EXPECT_EQ(buffer.CountCachedLights(), 0u) << c.name;
        EXPECT_EQ(GetIndirectLightSource(), nullptr) << c.name;
        // Without a cache the render side's calls change nothing.
        buffer.SetCutLimit(5);
        buffer.ClearLightCutCache();
        buffer.UpdateSamples();
        buffer.UpdateLightPowers();
    }
}

TEST_F(GIBufferTest, AColourChangeRescalesTheRecordsWithoutTracingAgain)
{
    AddKivFloor();
    AddPointLight(30, {0.0f, 0.0f, 1.0f}, 1.0f);
    GIBuffer buffer(GetGlobalScene(), true);
    ASSERT_TRUE(Generate(buffer, 500, 100));
    // A copy of the pointers, so that records replaced by a new trace would show up in the
    // comparison below.
    const std::vector<VirtualLightRecord*> records = buffer.GetRecords();
    std::vector<Colour> before;
    for (const VirtualLightRecord* record : records)
        before.push_back(record->GetPower());

    // Cleared first, so the lighting change seen below can only come from the colour message.
    ResetChangeKindWord();
    // Same address, so light 30 is changed, not added. Red falls from 1 to 0.25 and green stays at
    // 1: a record of red 0.02 must become 0.005 with its green untouched.
    Apply(PointLightMessage(30, 0.25f));
    EXPECT_TRUE(GetChangeKindWord().IsLightingChanged());
    buffer.UpdateLightPowers();

    ASSERT_EQ(buffer.GetRecords(), records);
    Colour sum{0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Colour& now = records[i]->GetPower();
        // The tolerance scales with the old power, as single records are small.
        EXPECT_NEAR(now.r, before[i].r * 0.25f, 1e-6f * before[i].r);
        EXPECT_FLOAT_EQ(now.g, before[i].g);
        sum.r += now.r;
        sum.g += now.g;
    }
    // The root's colour must be the sum over the records, which shows that the tree was refreshed
    // along with them. The tolerance is wider here because the tree adds in another order than
    // this loop.
    const Colour& root = buffer.GetTree().GetRoot()->light.GetColour();
    EXPECT_NEAR(root.r, sum.r, 1e-4f * sum.r);
    EXPECT_NEAR(root.g, sum.g, 1e-4f * sum.g);
}

TEST_F(GIBufferTest, TheClusterSizeIsTheWorldBoxWhenNothingCastsShadows)
{
    // A floor of matte-shadow material casts no shadows.
    I::Materials::MatteShadow catcher;
    catcher.address = 200;
    Apply(catcher);
    // 6 by 8 and flat, so the diagonal of the world box is exactly 10.
    I::Plane plane({0, 0, 1}, 0.0f, {-3, -4, 0}, {3, 4, 0});
    plane.address = 40;
    Apply(plane);
    Parent(0, 40);
    SetMaterial(40, 200);
    GetGlobalScene().Update();
    // Makes sure the fallback is what gets tested: with no shadow caster there is no caster box to
    // measure.
    ASSERT_TRUE(GetGlobalScene().GetShadowCasterBounds().IsEmpty());
    EXPECT_FLOAT_EQ(ClusterSceneDiagonal(GetGlobalScene()), 10.0f);

    // Once something casts shadows, its box alone.
    AddKivFloor(1.0f);
    // The new floor is 2 by 2, giving sqrt(4 + 4), though the plane still stretches the world box
    // to 10.
    EXPECT_FLOAT_EQ(ClusterSceneDiagonal(GetGlobalScene()), std::sqrt(8.0f));
}

} // namespace
} // namespace gt
