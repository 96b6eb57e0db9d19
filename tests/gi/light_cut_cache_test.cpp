// The light-cut cache: worker groups, reuse within the search radius, cuts made inside a final
// gather, clearing, and every worker evaluating at once through real lit samples.
#include "LightCutWorld.h"

#include "foundation/ParallelFor.h"
#include "foundation/Team.h"
#include "gi/LightCutCache.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace gt {
namespace {

// Tests run on the scene of LightCutWorld with no clamp set, unless a test sets one itself.
class CutCache : public LightCutWorld {
protected:
    CutCache() { SetClamp(std::nullopt); }

    // Asks the cache for the floor point under (x, y) moved by offset, with the normal flipped
    // or not, the ray seen by the cache being the one that hit the floor.
    const LightCutForKDTree* Ask(LightCutCache& cache, const Vector3& offset = {}, bool flipped = false,
                                 float weight = 1.0f)
    {
        EyeRay ray = DownAt(0.3f, -0.2f);
        MatteMaterialSample& floor = Floor(ray, context);
        const Normal n = floor.GetLightingNormal();
        const ScopedFloatChange scoped(context.pathWeight, weight);
        // The original ray is passed on even when the point is moved, so the footprint stays that
        // of the real hit and only the looked-up position and normal change. The weight reaches
        // the cache through context.pathWeight, which is why it is set before this call.
        const LightCutForKDTree* const cut =
            cache.Evaluate(ray, floor.GetPosition() + offset, flipped ? -n : n, 0.0f, floor, context);
        // The floor sample is needed only during Evaluate. The cut belongs to the cache and stays
        // readable after this release, until the cache is cleared.
        Release(&floor);
        return cut;
    }

    // Sums over the groups, because a cut is held by one group and a test cannot assume which.
    std::size_t Kept(const LightCutCache& cache) const
    {
        std::size_t kept = 0;
        for (std::size_t g = 0; g < cache.GetGroupCount(); ++g)
            kept += cache.GetKeptCount(g);
        return kept;
    }
};

TEST_F(CutCache, WorkersShareOneGroupPerFour)
{
    // The group count is the processor count divided by four, rounded up: 4 gives 1, 5 gives 2 and
    // 9 gives 3.
    for (const auto& [processors, groups] : {std::pair{1, 1}, std::pair{4, 1}, std::pair{5, 2}, std::pair{9, 3}}) {
        GIWorkerAllocators set(static_cast<std::size_t>(processors));
        const LightCutCache cache(tree.GetRootReference(), 100, 0, kDiagonal, set);
        EXPECT_EQ(cache.GetGroupCount(), static_cast<std::size_t>(groups)) << processors << " processors";
    }
}

TEST_F(CutCache, ReusesACutOnlyWithinTheRadiusOfTheFootprint)
{
    // The footprint is 0.01 x 0.01, so resolution 4 reuses within sqrt(16e-4 / pi) = 0.0226.
    struct Case {
        std::uint32_t resolution;
        Vector3 offset;
        bool flipped;
        float weight;
        bool reused;
    };
    // Weight divides the area under the root. At 0.25 the radius doubles to about 0.045, so an
    // offset of 0.04 is reused, and at 0 it is unlimited, so even (1.5, 1.0) is. A flipped normal
    // is too far away for the radius at resolution 4, although the point is the same.
    const Case cases[] = {
        {0, {0, 0, 0}, false, 1.0f, true},        {0, {0.001f, 0, 0}, false, 1.0f, false},
        {0, {0, 0, 0}, true, 1.0f, false},        {4, {0.02f, 0, 0}, false, 1.0f, true},
        {4, {0.03f, 0, 0}, false, 1.0f, false},   {4, {0, 0, 0}, true, 1.0f, false},
        {4, {0.04f, 0, 0}, false, 0.25f, true},   {4, {1.5f, 1.0f, 0}, false, 0.0f, true},
    };
    for (const Case& c : cases) {
        // A new cache for each case, so the only cut there is to find is the one made by the first
        // request.
        LightCutCache cache(tree.GetRootReference(), 100, c.resolution, kDiagonal, allocators);
        // Made at weight 1 with no offset; the case's values apply to the second request alone.
        const LightCutForKDTree* const first = Ask(cache);
        ASSERT_TRUE(first->IsCollapsed());
        const LightCutForKDTree* const second = Ask(cache, c.offset, c.flipped, c.weight);
        EXPECT_EQ(second == first, c.reused) << "resolution " << c.resolution << " offset " << c.offset.x
                                             << " flipped " << c.flipped << " weight " << c.weight;
        EXPECT_TRUE(second->IsCollapsed());
        EXPECT_EQ(Kept(cache), c.reused ? 1u : 2u);
    }
}

TEST_F(CutCache, SearchRadiusCoversResolutionSquaredFootprints)
{
    EyeRay wide = DownAt(0.3f, -0.2f);
    EyeRay point = DownAt(0.3f, -0.2f);
    // Both neighbouring rays coincide with the ray itself, so the footprint has no area.
    point.neighbours.rayX = point.neighbours.rayY = {point.origin, point.direction};
    // Traced only so that each ray carries its hit, which the radius is worked out from; the
    // samples themselves are not needed.
    for (EyeRay* ray : {&wide, &point})
        Release(&Floor(*ray, context));
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const EyeRay* ray;
        std::uint32_t resolution;
        float weight;
        float radius;
    };
    const Case cases[] = {
        {&wide, 4, 1.0f, std::sqrt(16e-4f / std::numbers::pi_v<float>)},
        {&wide, 4, 0.25f, std::sqrt(64e-4f / std::numbers::pi_v<float>)},
        {&wide, 0, 1.0f, 0.0f},
        {&wide, 4, 0.0f, inf},
        // No footprint: nothing but the same point, also at weight 0 and resolution 0 (0 / 0).
        {&point, 4, 0.0f, 0.0f},
        {&wide, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const LightCutCache cache(tree.GetRootReference(), 100, c.resolution, kDiagonal, allocators);
        const float r = cache.SearchRadius(*c.ray, c.weight);
        // Infinity is tested on its own because the difference of two infinities is not a number.
        // A NaN from 0 / 0 is not infinite either, so it goes to the comparison below and fails
        // there.
        if (std::isinf(c.radius))
            EXPECT_TRUE(std::isinf(r));
        else
            EXPECT_NEAR(r, c.radius, 1e-4f) << "resolution " << c.resolution << " weight " << c.weight;
    }
    // A shadow ray given the very same hit has radius 0, where the eye ray gets 0.0226 at this
    // resolution and weight.
    ShadowRay shadow(wide.origin, wide.direction, wide.GetOriginHit());
    shadow.hitObject = wide.hitObject;
    shadow.hitPrimitive = wide.hitPrimitive;
    EXPECT_EQ(LightCutCache(tree.GetRootReference(), 100, 4, kDiagonal, allocators).SearchRadius(shadow, 1.0f), 0.0f);
}

TEST_F(CutCache, ACutMadeInsideAFinalGatherIsKeptButNeverFound)
{
    LightCutCache cache(tree.GetRootReference(), 100, 4, kDiagonal, allocators);
    context.finalGather = true;
    const LightCutForKDTree* const inGather = Ask(cache);
    // The same point is asked for twice within the gather, and the second request makes a cut of
    // its own instead of finding the first.
    EXPECT_NE(Ask(cache), inGather);
    context.finalGather = false;
    const LightCutForKDTree* const outside = Ask(cache);
    EXPECT_NE(outside, inGather);
    EXPECT_EQ(Ask(cache), outside);
    // Two cuts from inside the gather and one from outside; the last request reused the outside
    // one.
    EXPECT_EQ(Kept(cache), 3u);
    EXPECT_GT(outside->GetResultColour().r, 0.0f);
    EXPECT_EQ(outside->GetResultColour().a, 1.0f);
}

TEST_F(CutCache, ClearsWhenAskedOrWhenTheLimitChanges)
{
    LightCutCache cache(tree.GetRootReference(), 100, 0, kDiagonal, allocators);
    const LightCutForKDTree* first = Ask(cache);
    // Every kept cut was collapsed when it was made.
    EXPECT_EQ(cache.CountCachedLights(), 0u);
    // Leaves the kept cuts alone, so the next request gets the same cut back.
    cache.UpdateSamples();
    EXPECT_EQ(Ask(cache), first);

    // Setting the limit it already has keeps the cuts; only a different value empties the cache.
    cache.SetCutLimit(100);
    EXPECT_EQ(Kept(cache), 1u);
    cache.SetCutLimit(3);
    EXPECT_EQ(cache.GetCutLimit(), 3);
    EXPECT_EQ(Kept(cache), 0u);
    // Replaces the pointer to the cut that went away with the change of limit; the old one must
    // not be read any more.
    first = Ask(cache);
    EXPECT_EQ(Kept(cache), 1u);
    cache.Clear();
    EXPECT_EQ(Kept(cache), 0u);
    Ask(cache);
    EXPECT_EQ(Kept(cache), 1u);
}

TEST_F(CutCache, EveryWorkerEvaluatesAtOnceThroughItsLitSamples)
{
    AddShell();
    SetClamp(0.0f);
    LightCutCache cache(tree.GetRootReference(), 8, 4, kDiagonal, allocators);
    SetIndirectLightSource(&cache);
    // A grid of floor points visited twice, so that workers insert and find side by side.
    constexpr int kSide = 12;
    // 288 evaluations over 144 points: i and i + 144 fall on the same cell.
    constexpr std::uint64_t kPoints = 2 * kSide * kSide;
    // Workers only count; the expectations are checked once the loop has finished.
    std::atomic<int> collapsed{0};
    std::atomic<int> finite{0};
    ParallelForDynamic(kPoints, [&](std::uint64_t i) {
        const auto cell = static_cast<int>(i % (kSide * kSide));
        const float x = -1.5f + 3.0f * static_cast<float>(cell % kSide) / kSide;
        // Starting 0.05 away from x's start keeps x and y from ever being equal, as both advance
        // in steps of 0.25.
        const float y = -1.45f + 3.0f * static_cast<float>(cell / kSide) / kSide; // off the quad's diagonal
        // Each iteration has its own context and uses the allocator of the worker it runs on, so
        // the cache is what the workers contend for.
        SampleAllocator& allocator = allocators.ForCurrentWorker();
        TraceContext worker;
        worker.PushAllocator(&allocator);
        EyeRay ray = DownAt(x, y);
        Sample* const sample = worker.Trace(ray);
        const auto* const floor = dynamic_cast<const MatteMaterialSample*>(sample);
        if (floor != nullptr && floor->GetGIResult() != nullptr && floor->GetGIResult()->IsCollapsed()) {
            collapsed.fetch_add(1);
            const Colour& c = floor->GetGIResult()->GetResultColour();
            if (std::isfinite(c.r) && c.r > 0.0f && c.a == 1.0f)
                finite.fetch_add(1);
        }
        // Comes after the last read of floor, which points into this sample, and returns it to the
        // allocator it was traced with.
        if (sample != nullptr)
            sample->ReleaseTo(allocator);
    });
    // The cache is local to this test, so the world must let go of it before it is destroyed.
    SetIndirectLightSource(nullptr);
    EXPECT_EQ(collapsed.load(), static_cast<int>(kPoints));
    EXPECT_EQ(finite.load(), static_cast<int>(kPoints));
    // The second visit of a point finds the first visit's cut in its group or makes its own.
    EXPECT_GE(Kept(cache), static_cast<std::size_t>(kSide * kSide));
    EXPECT_EQ(cache.CountCachedLights(), 0u);
}

} // namespace
} // namespace gt
