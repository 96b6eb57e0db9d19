/*
 * Checks the smoothed threshold ramp and the noise map that blends two colours with it. The map
 * divides the coordinates by its size, takes a noise value of the chosen kind and uses it as the
 * blend weight, with alpha taken from the first colour alone. Expected values come from calling
 * the noise functions directly at the scaled coordinates.
 */
#include "maps/ConstantMap.h"
#include "maps/GradientNoise.h"
#include "maps/NoiseMap.h"
#include "MapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Orvex;
using testing_support::AtUV;

namespace {

// Thresholds 0 and 1 let the noise value through unchanged, and black and white make each colour
// channel equal to the blend weight. The alphas differ so that blending them would be noticed.
Interface::Maps::Noise Message(std::int32_t kind)
{
    Interface::Maps::Noise m;
    m.colour1 = {0, 0, 0, 0.25f};
    m.colour2 = {1, 1, 1, 1};
    m.size = 2.0f;
    m.thresholdLow = 0;
    m.thresholdHigh = 1;
    m.noiseKind = kind;
    return m;
}

} // namespace

TEST(SmoothRamp, ThresholdsAndSmoothEnds)
{
    struct Case {
        float x, low, high, d, weight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With d = 0 the ramp is linear, and equal thresholds give a step that is 1 at the threshold.
    // With d = 0.1 the step at 0.5 widens to 0.4..0.6, so 0.39 gives 0, 0.5 gives 0.5 and 0.61
    // gives 1. NaN gives 0.
    for (const Case c : {Case{0.3f, 0, 1, 0, 0.3f}, Case{-0.1f, 0, 1, 0, 0}, Case{1.1f, 0, 1, 0, 1},
                         Case{1.0f, 0, 1, 0, 1}, Case{0.0f, 0, 1, 0, 0}, Case{nan, 0, 1, 0.1f, 0},
                         Case{0.5f, 0.5f, 0.5f, 0, 1}, Case{0.5f, 0.5f, 0.5f, 0.1f, 0.5f},
                         Case{0.39f, 0.5f, 0.5f, 0.1f, 0}, Case{0.61f, 0.5f, 0.5f, 0.1f, 1},
                         Case{0.5f, 0.2f, 0.8f, 0.1f, 0.5f}}) {
        const float w = SmoothRamp(c.x, c.low, c.high, c.d);
        // Equal thresholds are where a plain division by high - low would give NaN or infinity.
        EXPECT_TRUE(std::isfinite(w)) << c.x;
        EXPECT_FLOAT_EQ(w, c.weight) << c.x << " " << c.low << " " << c.high << " " << c.d;
    }
    // The smoothed ends meet the ramp: continuous at low + d and high - d.
    EXPECT_NEAR(SmoothRamp(0.29999f, 0.2f, 0.8f, 0.1f), SmoothRamp(0.30001f, 0.2f, 0.8f, 0.1f), 1e-3f);
    EXPECT_NEAR(SmoothRamp(0.69999f, 0.2f, 0.8f, 0.1f), SmoothRamp(0.70001f, 0.2f, 0.8f, 0.1f), 1e-3f);
}

TEST(NoiseMap, BlendsByTheNoiseValueWithTheFirstAlpha)
{
    const auto map = MakeNode<NoiseMap>(Message(0));
    // At multiples of size the regular noise is exactly 0.5.
    EXPECT_EQ(map->NoiseValue(4.0f, -6.0f), 0.5f);
    // A blended alpha would be 0.625; the first colour's 0.25 is expected.
    EXPECT_EQ(map->GetColour(AtUV(4.0f, 2.0f)), Colour(0.5f, 0.5f, 0.5f, 0.25f));
    const float f = map->NoiseValue(0.7f, 1.3f);
    // Size 2 turns (0.7, 1.3) into (0.35, 0.65). Regular noise is signed, so it is moved to 0..1
    // by (n + 1) / 2.
    EXPECT_FLOAT_EQ(f, (Noise4(0.35f, 0.65f, 0, 0) + 1) * 0.5f);
    const Colour c = map->GetColour(AtUV(0.7f, 1.3f));
    EXPECT_FLOAT_EQ(c.r, f);
    EXPECT_EQ(c.a, 0.25f);

    // Turbulence is not remapped; an unknown kind is constant 0.5.
    EXPECT_FLOAT_EQ(MakeNode<NoiseMap>(Message(2))->NoiseValue(0.7f, 1.3f),
                    FractalNoise4(0.35f, 0.65f, 0, 3.0f, true));
    EXPECT_EQ(MakeNode<NoiseMap>(Message(9))->NoiseValue(0.7f, 1.3f), 0.5f);
}

TEST(NoiseMap, InputMapsAndBadSizes)
{
    const auto map = MakeNode<NoiseMap>(Message(0));
    const auto red = MakeNode<ConstantMap>(Colour(1, 0, 0, 0.75f));
    map->SetMap(0, {red.Get(), 0.0f});
    // The map in slot 0 replaces colour1 in spite of its amount of 0. Halfway to white, red stays
    // 1, green and blue become 0.5, and alpha is the map's 0.75.
    EXPECT_EQ(map->GetColour(AtUV(4.0f, 2.0f)), Colour(1.0f, 0.5f, 0.5f, 0.75f));
    // A size of 0 makes the coordinates infinite: noise 0 (value 0.5), not an error.
    Interface::Maps::Noise zero = Message(1);
    zero.size = 0;
    EXPECT_NO_THROW(MakeNode<NoiseMap>(zero)->GetColour(AtUV(0.3f, 0.3f, 0.1f, 0.1f)));
    EXPECT_EQ(MakeNode<NoiseMap>(zero)->NoiseValue(0.3f, 0.3f), 0.5f);
}
