// Light-cut records: the final gather's ray counts, the clamp of 0 that lets every gather hit
// add all of its light, gather rays that all miss, and the collapsed result.
#include "LightCutWorld.h"

#include "gi/LightCutForKDTree.h"

#include <cmath>

namespace gt {
namespace {

class FinalGather : public LightCutWorld {
protected:
    // A record built for the floor point under (0.3, -0.2), with the context's ray at depth and
    // inside a final gather or not.
    void Build(LightCutForKDTree& cut, std::uint8_t depth = 0, bool inGather = false)
    {
        EyeRay ray = DownAt(0.3f, -0.2f);
        MatteMaterialSample& floor = Floor(ray, context);
        ray.SetDepth(depth);
        context.finalGather = inGather;
        context.PushAllocator(&allocators.ForCurrentWorker());
        {
            const ScopedCurrentRay current(context, &ray);
            cut.Build(floor.GetPosition(), floor.GetLightingNormal(), 0.0f, floor, tree.GetRoot(), 100, context);
        }
        context.PopAllocator();
        EXPECT_EQ(context.finalGather, inGather);
        EXPECT_TRUE(context.spawnImmediately);
        context.finalGather = false;
        Release(&floor);
    }
};

TEST_F(FinalGather, GathersThirtyRaysOneInsideAGatherAndNoneDeeperOrWithoutAClamp)
{
    AddShell();
    struct Case {
        std::optional<float> clamp;
        std::uint8_t depth;
        bool inGather;
        int rays;
    };
    const Case cases[] = {
        {0.0f, 0, false, 30}, {0.0f, 1, true, 1}, {0.0f, 0, true, 1}, {0.0f, 2, true, 0}, {std::nullopt, 0, false, 0},
    };
    for (const Case& c : cases) {
        SetClamp(c.clamp);
        GatherRayCounter counter;
        LightCutForKDTree cut(allocators);
        Build(cut, c.depth, c.inGather);
        EXPECT_EQ(counter.gatherRays.load(), c.rays) << "depth " << int(c.depth) << " in gather " << c.inGather;
        cut.Collapse();
        EXPECT_TRUE(cut.IsCollapsed());
        EXPECT_EQ(cut.GetResultColour().a, 1.0f);
        EXPECT_EQ(cut.GetGatherColour().a, 1.0f);
    }
}

TEST_F(FinalGather, AClampOfZeroLetsEveryHitAddAllItsLight)
{
    // Every gather ray meets the white shell, whose points show exactly their ambient white.
    AddShell();
    SetClamp(0.0f);
    LightCutForKDTree cut(allocators);
    Build(cut);
    ASSERT_FALSE(cut.GetEntries().empty());
    for (const auto* entry : cut.GetEntries())
        EXPECT_EQ(entry->GetMeanIntensity(), 0.0f);
    // Radiance 1 from the whole hemisphere is an irradiance of pi.
    const float pi = 3.1415927f;
    EXPECT_NEAR(cut.GetGatherColour().r, pi, 1e-5f);
    EXPECT_NEAR(cut.GetGatherColour().g, pi, 1e-5f);
    EXPECT_NEAR(cut.GetGatherColour().b, pi, 1e-5f);
    cut.Collapse();
    EXPECT_TRUE(cut.GetEntries().empty());
    EXPECT_TRUE(Near(cut.GetResultColour(), {cut.GetGatherColour().r, cut.GetGatherColour().g,
                                             cut.GetGatherColour().b, 1.0f}));
}

TEST_F(FinalGather, GatherRaysThatAllMissLeaveTheCutsSum)
{
    // No shell: every gather ray leaves the scene.
    SetClamp(0.05f);
    GatherRayCounter counter;
    LightCutForKDTree cut(allocators);
    Build(cut);
    EXPECT_EQ(counter.gatherRays.load(), 30);
    EXPECT_TRUE(Near(cut.GetGatherColour(), {0, 0, 0, 1}, 0.0f));
    Colour sum(0.0f, 0.0f, 0.0f, 1.0f);
    bool clamped = false;
    for (const auto* entry : cut.GetEntries()) {
        sum.r += entry->GetContribution().r * entry->GetScale();
        sum.g += entry->GetContribution().g * entry->GetScale();
        sum.b += entry->GetContribution().b * entry->GetScale();
        clamped = clamped || entry->GetWeight() == 0.05f;
    }
    EXPECT_TRUE(clamped);
    EXPECT_GT(sum.r, 0.0f);
    cut.Collapse();
    EXPECT_TRUE(Near(cut.GetResultColour(), sum, 0.0f));
}

TEST_F(FinalGather, ARecordLetGoBeforeCollapsingGivesItsEntriesBack)
{
    SetClamp(std::nullopt);
    auto cut = std::make_unique<LightCutForKDTree>(allocators);
    Build(*cut);
    EXPECT_FALSE(cut->GetEntries().empty());
    EXPECT_FALSE(cut->IsCollapsed());
    EXPECT_TRUE(Near(cut->GetResultColour(), {0, 0, 0, 1}, 0.0f));
    cut.reset(); // the leak checker sees any entry not given back
}

} // namespace
} // namespace gt
