#include "maps/CombiningMaps.h"
#include "maps/ConstantMap.h"
#include "MapTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Orvex;
using testing_support::AtUV;

namespace {

const testing_support::FixedContext kAnywhere = AtUV(0.5f, 0.5f);

auto Constant(const Colour& c) { return MakeNode<ConstantMap>(c); }

void ExpectColour(const Colour& actual, const Colour& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-6f);
    EXPECT_NEAR(actual.g, expected.g, 1e-6f);
    EXPECT_NEAR(actual.b, expected.b, 1e-6f);
    EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

} // namespace

TEST(MaskMap, ScalesTheSourceByTheMaskIntensity)
{
    Interface::Maps::Mask message;
    message.mapCommon.uvwScale = {0, 0, 0}; // the mask takes no placement from its message
    auto mask = MakeNode<MaskMap>(message);
    EXPECT_EQ(mask->GetMapCommon().uvwScale.x, 1.0f);
    EXPECT_EQ(mask->GetColour(kAnywhere), Colour(0, 0, 0, 1));
    // With no maps connected the source counts as opaque black and the mask as 1. Inverting turns
    // that 1 into 0, which scales the alpha away as well.
    message.invert = true;
    EXPECT_EQ(MakeNode<MaskMap>(message)->GetColour(kAnywhere), Colour(0, 0, 0, 0));

    const auto grey = Constant({0.6f, 0.6f, 0.6f, 1.0f});
    mask->SetMap(1, {grey.Get(), 1.0f});
    ExpectColour(mask->GetColour(kAnywhere), {0, 0, 0, 0.6f});
    mask->SetMap(1, {grey.Get(), 0.0f}); // amount 0: unset
    EXPECT_EQ(mask->GetColour(kAnywhere), Colour(0, 0, 0, 1));

    const auto source = Constant({0.4f, 0.2f, 0.8f, 0.5f});
    const auto white = Constant({1, 1, 1, 1});
    mask->SetMap(0, {source.Get(), 1.0f});
    mask->SetMap(1, {white.Get(), 1.0f});
    // The mask is 1 here, so the halving comes from the source's own alpha: 0.4 * 0.5 = 0.2, and
    // alpha itself becomes 0.5 * 0.5 = 0.25.
    ExpectColour(mask->GetColour(kAnywhere), {0.2f, 0.1f, 0.4f, 0.25f});
}

TEST(MixMap, BlendsByAmountOrThresholdedMap)
{
    Interface::Maps::Mix message;
    message.mixAmount = 0.25f;
    message.colour1 = {1, 0, 0, 1};
    message.colour2 = {0, 0, 1, 0};
    ExpectColour(MakeNode<MixMap>(message)->GetColour(kAnywhere), {0.75f, 0, 0.25f, 0.75f});

    struct Case {
        float t, low, high, ramp;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Halfway between the thresholds the ramp gives 0.125, which is 0.5 cubed, not 0.5. Equal
    // thresholds make a step that is already 1 at the threshold, and NaN must give 0.
    for (const Case c : {Case{0.4f, 0.2f, 0.6f, 0.125f}, Case{0.6f, 0.2f, 0.6f, 1}, Case{0.19f, 0.2f, 0.6f, 0},
                         Case{nan, 0.2f, 0.6f, 0}, Case{0.5f, 0.5f, 0.5f, 1}, Case{0.49f, 0.5f, 0.5f, 0}})
        EXPECT_FLOAT_EQ(MixThresholdRamp(c.t, c.low, c.high), c.ramp) << c.t << " " << c.low;

    message.useCurve = true;
    message.lower = 0.2f;
    message.upper = 0.6f;
    auto mix = MakeNode<MixMap>(message);
    const auto amount = Constant(Colour(0.4f));
    mix->SetMap(2, {amount.Get(), 1.0f});
    // The map in slot 2 replaces mixAmount: 0.4 goes through the ramp to 0.125, leaving 0.875 of
    // colour1.
    ExpectColour(mix->GetColour(kAnywhere), {0.875f, 0, 0.125f, 0.875f});
}

TEST(RgbMultiplyMap, MultipliesChannelsAndPicksAlpha)
{
    const auto first = Constant({0.5f, 0.4f, 0.2f, 0.5f});
    const auto second = Constant({0.5f, 0.5f, 2.0f, 0.25f});
    struct Case {
        std::int32_t mode;
        float alphaWithout, alphaWith;
    };
    // Mode 0 takes the first alpha, 1 the second, 2 their product (0.5 * 0.25 = 0.125), and the
    // unknown mode 7 behaves like 0. An unset second map counts as black with alpha 1.
    for (const Case c : {Case{0, 0.5f, 0.5f}, Case{1, 1.0f, 0.25f}, Case{2, 0.5f, 0.125f}, Case{7, 0.5f, 0.5f}}) {
        Interface::Maps::RgbMultiply message;
        message.alphaMode = c.mode;
        auto map = MakeNode<RgbMultiplyMap>(message);
        map->SetMap(0, {first.Get(), 1.0f});
        ExpectColour(map->GetColour(kAnywhere), {0, 0, 0, c.alphaWithout});
        map->SetMap(1, {second.Get(), 1.0f});
        ExpectColour(map->GetColour(kAnywhere), {0.25f, 0.2f, 0.4f, c.alphaWith});
    }
}

TEST(ExponentialMap, RaisesTheBaseToTheScaledInput)
{
    Interface::Maps::Exponential message;
    message.base = 2;
    message.exponent = 3;
    message.multiplier = 0.5f;
    auto map = MakeNode<ExponentialMap>(message);
    // Without an input each colour channel is 0.5 * 2^3 = 4, as if the input were 1, but alpha is
    // 0.
    ExpectColour(map->GetColour(kAnywhere), {4, 4, 4, 0});
    const auto input = Constant({1, 0, 0.5f, 0.7f});
    map->SetMap(0, {input.Get(), 0.0f}); // the amount is not consulted
    ExpectColour(map->GetColour(kAnywhere), {4, 0.5f, 0.5f * std::pow(2.0f, 1.5f), 0.7f});

    message.base = -1;
    auto negative = MakeNode<ExponentialMap>(message);
    negative->SetMap(0, {input.Get(), 1.0f});
    // With base -1 the plain powers would be -1 for red and NaN for blue; both channels must come
    // out 0. Green has exponent 0 and keeps the multiplier, 0.5.
    ExpectColour(negative->GetColour(kAnywhere), {0, 0.5f, 0, 0.7f});

    Interface::Maps::Exponential changed = message;
    changed.multiplier = 2;
    // No holder is connected, so nothing is reported, yet the new multiplier must take effect.
    EXPECT_EQ(negative->UpdateFromMessage(*MakeNode<ExponentialMap>(changed)), SceneChangeInvalidation{});
    ExpectColour(negative->GetColour(kAnywhere), {0, 2, 0, 0.7f});
}
