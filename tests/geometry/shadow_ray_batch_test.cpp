#include "geometry/ShadowRayBatch.h"

#include "foundation/TraceDoubles.h"

#include <gtest/gtest.h>

#include <array>

using namespace Orvex;
using namespace test;

namespace {

// Shadow rays from z = 1 that meet the opaque plane z = 0 (down) or miss it
// (up); each ray's light sample records whether its ray was blocked. The start
// distance tells the rays apart in the trace record.
class Batch : public ::testing::Test {
protected:
    Batch() { services.AddPlane(0.0f, &opaque); }

    ShadowRay RayTo(std::size_t i, bool down)
    {
        ShadowRay ray({0.1f * static_cast<float>(i), 0, 1}, {0, 0, down ? -1.0f : 1.0f}, 5.0f, RayHit{});
        ray.SetDistances(0.001f * static_cast<float>(i + 1), 5.0f);
        ray.SetOwner(&lights[i], nullptr);
        return ray;
    }

    std::array<bool, 5> Blocked() const
    {
        std::array<bool, 5> blocked{};
        for (std::size_t i = 0; i < blocked.size(); ++i)
            blocked[i] = lights[i].occluded;
        return blocked;
    }

    FakeTraceServices services;
    FakeMaterial opaque{true};
    std::array<FakeLightSample, 5> lights;
    TraceContext context;
    ShadowRayBatch batch{context};
};

TEST_F(Batch, FewerThanFourWaitForTheFlushAndGoOneByOne)
{
    EXPECT_FALSE(batch.Add(RayTo(0, true)));
    EXPECT_FALSE(batch.Add(RayTo(1, false)));
    EXPECT_FALSE(batch.Add(RayTo(2, true)));
    EXPECT_EQ(Blocked(), (std::array<bool, 5>{}));
    EXPECT_EQ(batch.GetCount(), 3);

    batch.Flush();
    EXPECT_EQ(Blocked(), (std::array<bool, 5>{true, false, true, false, false}));
    EXPECT_EQ(services.packetCalls, 0);
    EXPECT_FLOAT_EQ(services.lastMinDistance, 0.003f); // the last one traced was the third
    EXPECT_EQ(batch.GetCount(), 0);
}

TEST_F(Batch, EveryFourthRayTracesAPacket)
{
    const bool down[5] = {true, false, false, true, true};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(batch.Add(RayTo(i, down[i])), i == 3);
    EXPECT_EQ(services.packetCalls, 1);
    EXPECT_EQ(Blocked(), (std::array<bool, 5>{true, false, false, true, false}));

    EXPECT_FALSE(batch.Add(RayTo(4, down[4])));
    batch.Flush();
    EXPECT_EQ(Blocked(), (std::array<bool, 5>{true, false, false, true, true}));
    EXPECT_FLOAT_EQ(services.lastMinDistance, 0.005f);

    // Nothing is left for a second flush.
    services.lastMinDistance = -1.0f;
    batch.Flush();
    EXPECT_EQ(services.lastMinDistance, -1.0f);
    EXPECT_EQ(services.packetCalls, 1);
}

} // namespace
