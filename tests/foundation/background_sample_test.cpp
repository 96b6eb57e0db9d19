/*
 * Tests what a ray that reaches the background gets back: its colour, its map lookups and its
 * behaviour as a sample. The tests share a fixture whose fake services own the Background and
 * whose fake maps record lookups, references and connected slots. Samples are either built on the
 * spot for a colour query or created through an allocator pushed on a TraceContext. The later
 * tests work on the Background itself: how it holds and releases a map, when a map change
 * invalidates the scene, and its colour at an image position.
 */
#include "foundation/BackgroundSample.h"

#include "TraceDoubles.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Orvex;
using namespace test;

namespace {

// Each test gets a fresh fixture, so map records and references start anew. Members are destroyed
// in reverse order of declaration, which is why the maps stand before services: the Background
// inside it goes first and can still reach them.
class BackgroundSampleTest : public ::testing::Test {
protected:
    BackgroundSampleTest()
    {
        // With intensity 2 the plain colour becomes (1, 0.5, 0), so a result that missed the
        // scaling is easy to tell from one that has it.
        services.background.colour = {0.5f, 0.25f, 0.0f, 1.0f};
        services.background.intensity = 2.0f;
        ray.neighbours.rayX = {{}, {0.01f, 0.0f, -2.0f}};
        ray.neighbours.rayY = {{}, {0.0f, -0.01f, -2.0f}};
    }

    // Builds a new sample for each call, so changes a test makes to services.background between
    // calls are seen by the next one.
    Colour ColourOf(const SampleContext& context, int element = 0) const
    {
        return BackgroundSample(services.background, ray).GetElementColour(context, element);
    }

    // The maps outlive the background that refers to them.
    FakeMap backgroundMap{{0.1f, 0.2f, 0.3f, 0.9f}};
    FakeMap environmentMap{{0.4f, 0.4f, 0.4f, 1.0f}};
    FakeTraceServices services;
    EyeRay ray{Point{}, Vector3{0.0f, 0.0f, -2.0f}, RayHit{}};
};

TEST_F(BackgroundSampleTest, ColourComesFromTheBackgroundOrTheMapInForce)
{
    // SameAsBackground puts the background's own map into the context. That case expects the
    // intensity to apply, 0.1 * 2 = 0.2, whereas a different environment map comes back unscaled.
    enum Environment { None, Other, SameAsBackground };
    struct Case {
        const char* name;
        bool useMap;
        bool hasMap;
        Environment environment;
        Colour expected;
    };
    const Case cases[] = {
        {"plain colour times intensity", false, false, None, {1.0f, 0.5f, 0.0f, 0.0f}},
        {"a map the background does not use", false, true, None, {1.0f, 0.5f, 0.0f, 0.0f}},
        {"use-map without a map", true, false, None, {1.0f, 0.5f, 0.0f, 0.0f}},
        {"the background map times intensity", true, true, None, {0.2f, 0.4f, 0.6f, 0.0f}},
        {"a material's environment map, unscaled", false, true, Other, {0.4f, 0.4f, 0.4f, 0.0f}},
        {"the environment is the background map", false, true, SameAsBackground, {0.2f, 0.4f, 0.6f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.background.useMap = c.useMap ? 1 : 0;
        // SetMap runs for each case, with null where there is no map, so no case inherits the map
        // of the one before.
        services.background.SetMap(c.hasMap ? MapHandle(backgroundMap) : nullptr);
        SampleContext context;
        context.environmentMap = c.environment == Other              ? MapHandle(environmentMap)
                                 : c.environment == SameAsBackground ? MapHandle(backgroundMap)
                                                                     : nullptr;
        const Colour colour = ColourOf(context);
        EXPECT_FLOAT_EQ(colour.r, c.expected.r);
        EXPECT_FLOAT_EQ(colour.g, c.expected.g);
        EXPECT_FLOAT_EQ(colour.b, c.expected.b);
        // Alpha is zero whatever the source, even though the background colour has alpha 1 and its
        // map 0.9.
        EXPECT_EQ(colour.a, 0.0f);
        // Element 1 gives the same 0.18 grey in all the cases; neither map nor intensity affects
        // it.
        EXPECT_EQ(ColourOf(context, 1), (Colour{0.18f, 0.18f, 0.18f, 0.0f}));
    }
}

TEST_F(BackgroundSampleTest, MapLookupsFollowTheNormalisedDirectionAndTheJitteredImagePosition)
{
    services.background.useMap = 1;
    services.background.SetMap(MapHandle(backgroundMap));

    SampleContext context;
    // The returned colours are ignored here; what counts is the position each call leaves in
    // backgroundMap.lookups. The order matters, because the checks below go by index: 0 has no
    // image position, 1 has no footprint, and 2 to 51 are jittered.
    ColourOf(context);
    context.imagePosition = Vector2{0.5f, 0.25f};
    ColourOf(context);
    context.footprint = 0.01f;
    for (int i = 0; i < 50; ++i)
        ColourOf(context);

    const auto& positions = backgroundMap.lookups;
    ASSERT_EQ(positions.size(), 52u);
    EXPECT_EQ(positions[0].u, 0.0f); // no image position
    EXPECT_EQ(positions[0].v, 0.0f);
    EXPECT_EQ(positions[1].u, 0.5f); // no footprint: no jitter
    EXPECT_EQ(positions[1].v, 0.25f);
    bool moved = false;
    for (std::size_t i = 2; i < positions.size(); ++i) {
        // The jitter stays within one footprint either way: 0.5 - 0.01 is allowed and 0.5 + 0.01
        // is not. The same half-open range holds for v around 0.25.
        EXPECT_GE(positions[i].u, 0.49f);
        EXPECT_LT(positions[i].u, 0.51f);
        EXPECT_GE(positions[i].v, 0.24f);
        EXPECT_LT(positions[i].v, 0.26f);
        // Comparing with the first jittered lookup shows that the offset varies from call to call;
        // a constant shift would pass the range checks but fail here.
        moved = moved || positions[i].u != positions[2].u;
    }
    EXPECT_TRUE(moved);
    // Straight down, normalised: latitude-longitude v = asin(-1) / pi + 0.5.
    EXPECT_NEAR(backgroundMap.latitudeLongitude[0].v, 0.0f, 1e-6f);
    EXPECT_FALSE(backgroundMap.latitudeLongitude[0].degenerate);
}

TEST_F(BackgroundSampleTest, SampleAnswersAsABackground)
{
    RecordingAllocator allocator;
    TraceContext context;
    // With no allocator pushed on the context, creation returns null, so callers have to test the
    // result.
    EXPECT_EQ(CreateBackgroundSample(services.background, ray, context), nullptr);
    context.PushAllocator(&allocator);
    BackgroundSample* const sample = CreateBackgroundSample(services.background, ray, context);
    ASSERT_NE(sample, nullptr);
    // The sample's memory comes from the allocator on the context, and the same allocator has to
    // take it back in ReleaseTo below.
    EXPECT_EQ(allocator.live.count(sample), 1u);
    EXPECT_EQ(sample->GetBlock(), static_cast<void*>(sample));
    EXPECT_TRUE(sample->IsBackground());
    EXPECT_FALSE(sample->IsMaterialSample());
    EXPECT_FALSE(sample->IsLightSample());
    EXPECT_EQ(sample->GetDistanceTo({1.0f, 2.0f, 3.0f}), std::numeric_limits<float>::infinity());
    SampleCountRecord counts;
    sample->CountInto(counts);
    SampleCountRecord expected;
    expected.Add(BackgroundSampleKind);
    EXPECT_EQ(counts, expected);
    int visits = 0;
    // The visitor returns true whenever it runs, so the return values alone could not show that
    // there are no children; the visits counter does.
    const SampleVisitor count = [&visits](Sample&, const SampleContext&) { return ++visits > 0; };
    EXPECT_TRUE(sample->VisitChildren(count, SampleContext{}));
    EXPECT_TRUE(sample->VisitChildrenWithPosition(count, SampleContext{}));
    EXPECT_EQ(visits, 0);
    sample->ReleaseTo(allocator);
    EXPECT_TRUE(allocator.live.empty());
}

TEST_F(BackgroundSampleTest, BackgroundMapChangesRestartOnlyWhileTheMapIsInUse)
{
    Background& background = services.background;
    background.SetMap(MapHandle(backgroundMap));
    EXPECT_EQ(background.GetMap(), MapHandle(backgroundMap));
    EXPECT_EQ(backgroundMap.references, 1);
    background.useMap = 0;
    // Emitting the signal by hand returns the combined answer of the connected slots. useMap is
    // changed without another SetMap, so the slot has to read it when the signal fires, not when
    // it is connected.
    EXPECT_EQ(backgroundMap.changed(0), SceneChangeInvalidation{});
    background.useMap = 1;
    EXPECT_EQ(backgroundMap.changed(0), SceneChangeInvalidation::SceneChanged);

    // Another map: the first is let go and no longer connected.
    background.SetMap(MapHandle(environmentMap));
    EXPECT_EQ(backgroundMap.references, 0);
    EXPECT_EQ(backgroundMap.changed.num_slots(), 0u);
    EXPECT_EQ(environmentMap.changed(0), SceneChangeInvalidation::SceneChanged);

    // Reset lets go of the map and its connection as well as restoring opaque black, intensity 1
    // and an unused map.
    background.Reset();
    EXPECT_EQ(background.GetMap(), nullptr);
    EXPECT_EQ(environmentMap.references, 0);
    EXPECT_EQ(environmentMap.changed.num_slots(), 0u);
    EXPECT_EQ(background.colour, (Colour{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(background.intensity, 1.0f);
    EXPECT_EQ(background.useMap, 0);

    {
        // Leaving the block destroys this Background, which must disconnect and drop its
        // reference; otherwise the map would keep a slot into a dead object.
        Background scoped;
        scoped.SetMap(MapHandle(backgroundMap));
        EXPECT_EQ(backgroundMap.changed.num_slots(), 1u);
    }
    EXPECT_EQ(backgroundMap.changed.num_slots(), 0u);
    EXPECT_EQ(backgroundMap.references, 0);
}

TEST_F(BackgroundSampleTest, ColourAtAnImagePosition)
{
    Background& background = services.background;
    // The colour comes back as stored, (0.5, 0.25, 0, 1), without the intensity of 2 that a sample
    // would apply.
    EXPECT_EQ(background.GetColourAt({0.5f, 0.5f}), background.colour);
    background.SetMap(MapHandle(backgroundMap));
    EXPECT_EQ(background.GetColourAt({0.5f, 0.5f}), background.colour); // map not in use
    background.useMap = 1;
    // All four channels of the map, not scaled by the intensity.
    EXPECT_EQ(background.GetColourAt({0.25f, 0.75f}), backgroundMap.colour);
    // A single lookup also proves that the two earlier calls did not touch the map.
    ASSERT_EQ(backgroundMap.lookups.size(), 1u);
    EXPECT_EQ(backgroundMap.lookups[0].u, 0.25f);
    EXPECT_EQ(backgroundMap.lookups[0].v, 0.75f);
    EXPECT_FALSE(backgroundMap.lookups[0].degenerate);
    // Without a camera the plain colour is returned even though a map is set and in use.
    services.camera = false;
    EXPECT_EQ(background.GetColourAt({0.25f, 0.75f}), background.colour);
}

} // namespace
