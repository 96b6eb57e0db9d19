#include "gi/VisibilitySampler.h"

#include "foundation/TraceContext.h"
#include "gi/DistributionTable.h"
#include "lights/LightDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Orvex::VisibilitySampler;

constexpr float kPi = 3.1415927f;

struct Keep final : VisibilitySampler::SampleReceiver {
    void Receive(const VisibilitySampler::Sample& s) override { samples.push_back(s); }
    std::vector<VisibilitySampler::Sample> samples;
};

// The cell of the 8 x 32 grid that holds the direction; none when the direction lies so close to
// a cell edge that rounding may have moved it across (its density is then the neighbour's).
const Orvex::SphericalHarmonicIntegral::ReconstructedInterval* CellOf(const VisibilitySampler& sampler,
                                                                     const VisibilitySampler::Sample& s)
{
    const float theta = std::acos(std::clamp(s.z, -1.0f, 1.0f));
    float phi = std::atan2(s.y, s.x);
    if (phi < 0.0f)
        phi += 2.0f * kPi;
    const float row = theta / (kPi / 8), column = phi / (2 * kPi / 32);
    const auto nearEdge = [](float position) {
        const float fraction = position - std::floor(position);
        return fraction < 1e-3f || fraction > 1.0f - 1e-3f;
    };
    if (nearEdge(row) || nearEdge(column))
        return nullptr;
    const int i = std::min(7, static_cast<int>(row));
    const int b = std::min(31, static_cast<int>(column));
    return &sampler.GetIntervals()[static_cast<std::size_t>(i * 32 + b)];
}

TEST(VisibilitySampler, BlockedPointDrawsUniformlyOverTheCells)
{
    test::LightTraceServices services;
    test::FakeMaterial opaque;
    services.fake.AddPlane(1.0f, &opaque, &opaque);
    Orvex::TraceContext context;
    const VisibilitySampler sampler(context, {0, 0, 0}, {0, 0, 1}, {});
    for (const auto& cell : sampler.GetIntervals())
        ASSERT_EQ(cell.value, 0.0f);
    Keep keep;
    sampler.GenerateSamples(500, keep);
    ASSERT_EQ(keep.samples.size(), 500u);
    for (const auto& s : keep.samples) {
        EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z, 1.0f, 1e-5f);
        const auto* const cell = CellOf(sampler, s);
        if (cell != nullptr) {
            EXPECT_NEAR(s.density, 1.0f / (256.0f * cell->SolidAngle()), 1e-3f * s.density);
        }
    }
}

TEST(VisibilitySampler, OpenSkyDrawsByVisibleSolidAngle)
{
    test::LightTraceServices services;
    Orvex::TraceContext context;
    const VisibilitySampler sampler(context, {0, 0, 0}, {0, 0, 1}, {});
    float total = 0.0f;
    for (const auto& cell : sampler.GetIntervals())
        total += cell.value;
    EXPECT_NEAR(total, 2.0f * kPi, 0.5f); // the upper hemisphere
    Keep keep;
    sampler.GenerateSamples(0, keep);
    EXPECT_TRUE(keep.samples.empty());
    sampler.GenerateSamples(400, keep);
    int upper = 0;
    for (const auto& s : keep.samples) {
        const auto* const cell = CellOf(sampler, s);
        if (cell != nullptr) {
            ASSERT_GT(cell->value, 0.0f); // a cell of value 0 is never drawn
            // The table keeps float cumulative sums near 1: a draw's probability is good to about
            // two units in the last place of 1, which weighs on the least likely cells.
            EXPECT_NEAR(s.density, cell->value / total / cell->SolidAngle(),
                        2e-3f * s.density + 2.4e-7f / cell->SolidAngle());
        }
        upper += s.z > 0.0f ? 1 : 0;
    }
    EXPECT_GT(upper, 360);
}

TEST(DistributionTable, EmptyTableDrawThrowsSubscriptError)
{
    const Orvex::DistributionTable<int> table;
    try {
        table.Sample(0.5f);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    Orvex::DistributionTable<int> one;
    const int item = 3;
    one.Add(&item, 0.25f);
    one.Normalise();
    EXPECT_EQ(one.Sample(0.99f).item, &item);
    EXPECT_EQ(one.Sample(0.99f).probability, 1.0f);
}

} // namespace
