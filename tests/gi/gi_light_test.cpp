/*
 * Checks a single virtual light from the point of view of a shading point: which points it lights,
 * how far the shadow ray reaches, and what weight and colour the sample carries. KeepingReceiver
 * catches the sample that GenerateLightSamples hands over, and the test then evaluates, blocks and
 * releases it by hand. The other tests cover the operations a GILight turns down and how a record
 * derives its power from its source colour.
 */
#include "gi/GILight.h"

#include "GITestDoubles.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "lights/LightSampleReceiver.h"

#include <gtest/gtest.h>

namespace {

using Orvex::Colour;
using Orvex::GILight;
using Orvex::Normal;
using Orvex::Point;

class LitDouble final : public Orvex::ILitSample {
public:
    Point GetPosition() const override { return {}; }
    Normal GetLightingNormal() const override { return {0, 0, 1}; }
    Normal GetFacingNormal() const override { return {0, 0, 1}; }
    Orvex::RayHit GetSurface() const override { return {}; }
};

// Keeps what it is given; the ray only for the call.
class KeepingReceiver final : public Orvex::LightSampleReceiver {
public:
    KeepingReceiver(const LitDouble& lit, const Point& p, const Normal& n, Orvex::TraceContext& context)
        : LightSampleReceiver(lit, p, n, n, context)
    {
    }
    void AddSample(Orvex::Light::SampleBase* s, Orvex::ShadowRay* ray) override
    {
        // A null sample stays null through this cast. The downcast is unchecked, so the receiver
        // only suits lights that hand out GILight::Sample.
        sample = static_cast<GILight::Sample*>(s);
        rayLength = ray != nullptr ? ray->maxDistance : -1.0f;
        ++calls;
    }
    GILight::Sample* sample = nullptr;
    float rayLength = -1.0f;
    int calls = 0;
};

struct Fixture {
    test::RecordSet set;
    Orvex::PassThroughAllocator allocator;
    // Declared after the allocator and therefore destroyed before it, so the allocator outlives
    // the context that was given its address.
    Orvex::TraceContext context;
    LitDouble lit;

    Fixture() { context.PushAllocator(&allocator); }
};

TEST(GILight, LightsOnlyPointsInFrontThatItFaces)
{
    Fixture f;
    f.set.Add({0, 0, 2}, {0, 0, -1}, {1, 1, 1, 1}); // above the point, facing down
    const GILight light(f.set.list.records[0], {2, 2, 2, 1});
    struct Case {
        Point point;
        Normal normal;
        bool lit;
    };
    // Only the first point is below the light and faces it. The second faces away, the third is
    // behind the light and faces away, and the fourth faces the light from behind.
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 1}, true}, Case{{0, 0, 0}, {0, 0, -1}, false},
                          Case{{0, 0, 4}, {0, 0, 1}, false}, Case{{0, 0, 4}, {0, 0, -1}, false}}) {
        KeepingReceiver receiver(f.lit, c.point, c.normal, f.context);
        EXPECT_EQ(light.GenerateLightSamples(receiver), c.lit);
        // An unlit point still gets one call, with a null sample.
        EXPECT_EQ(receiver.calls, 1);
        ASSERT_EQ(receiver.sample != nullptr, c.lit);
        if (!c.lit)
            continue;
        GILight::Sample& sample = *receiver.sample;
        // The ray comes out 1e-4 shorter than the distance of 2, so the weight is 1 / 1.9999²,
        // about 0.25002.
        const float dist = 2.0f - 1e-4f;
        EXPECT_FLOAT_EQ(receiver.rayLength, dist);
        EXPECT_FLOAT_EQ(sample.GetWeight(), 1.0f / (dist * dist));
        EXPECT_EQ(sample.GetLight(), &light);

        sample.EvaluateContribution({});
        EXPECT_FLOAT_EQ(sample.GetContribution().r, 2.0f / (dist * dist));
        EXPECT_EQ(sample.GetContribution().a, 1.0f);
        sample.SetBlocked();
        sample.EvaluateContribution({});
        EXPECT_EQ(sample.GetContribution(), Colour(0, 0, 0, 1));
        sample.ReleaseTo(f.allocator);
    }
}

TEST(GILight, AreaOperationsAreRefused)
{
    Fixture f;
    f.set.Add({0, 0, 2}, {0, 0, -1}, {1, 1, 1, 1});
    const GILight light(f.set.list.records[0], {1, 1, 1, 1});
    EXPECT_FALSE(light.EmitsPhotons());
    EXPECT_FALSE(light.GetPhotonRay().has_value());
    EXPECT_EQ(light.AdjustPhotonCount(7), 7u);
    try {
        light.AllocateSampleMemory(1, f.context);
        // Reached only if nothing was thrown; it records the failure and leaves the test.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Light::AllocateSampleMemory Unimplemented");
    }
    EXPECT_THROW(light.CreateAreaSample({}, nullptr, 0), std::runtime_error);
    EXPECT_THROW(light.GetAreaSample(nullptr, 0), std::runtime_error);
}

TEST(VirtualLightRecord, PowerFollowsTheSourceColour)
{
    test::RecordSet set;
    set.source.colour = {2.0f, 1.0f, 0.5f, 1.0f};
    set.Add({0, 0, 0}, {0, 0, 3}, {1.0f, 2.0f, 4.0f, 0.5f});
    Orvex::VirtualLightRecord& record = *set.list.records[0];
    EXPECT_EQ(record.GetNormal(), Normal(0, 0, 1));
    EXPECT_EQ(record.GetPower(), Colour(2.0f, 2.0f, 2.0f, 0.5f));
    set.source.colour = {4.0f, 1.0f, 0.5f, 1.0f};
    // Power is rebuilt from the record's own colour, not from the previous power: red becomes 4 x
    // 1 = 4, where scaling the old 2 would give 8.
    record.UpdatePower();
    EXPECT_EQ(record.GetPower(), Colour(4.0f, 2.0f, 2.0f, 0.5f));
}

} // namespace
