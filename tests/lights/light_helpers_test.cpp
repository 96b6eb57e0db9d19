/*
 * Checks the small functions that lights share: how much light a shadow lets through, how shadow
 * rays are set up, how a beam fades towards its edge, which emitter shape an IES opening gives,
 * and how a map tints the light colour. Most inputs are plain message structs or trait objects
 * filled in by hand, so a helper can be tested without a scene. Tables of cases hold the inputs
 * next to the expected number, and those numbers can be worked out by hand from the formulas noted
 * beside them.
 */
#include "lights/ColouredLight.h"
#include "lights/IESProfile.h"
#include "lights/LightFalloff.h"
#include "lights/LuminousOpening.h"
#include "lights/ShadowableLight.h"

#include "IESTexts.h"
#include "LightDoubles.h"
#include "maps/ConstantMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using namespace test;

namespace {

// A grey shadow sample, or a blocked sample.
class ShadowedSample final : public LightSample {
public:
    Vector3 GetDirection(const SampleContext&) const override { return {}; }
    LightIllumination GetIllumination(const SampleContext&) const override { return {}; }
    Colour GetColour(const SampleContext&) const override { return {}; }
};

class GreySample final : public LeafSample {
public:
    Colour GetColour(const SampleContext&) const override { return {0.5f, 0.5f, 0.5f, 1.0f}; }
};

TEST(LightTransmission, StrengthAndTint)
{
    GreySample grey;
    ShadowedSample behindGrey;
    *behindGrey.GetShadowSampleSlot() = &grey;
    ShadowedSample blocked;
    blocked.SetBlocked();
    // The untinted results follow 1 - strength x (1 - shadow colour): grey at 0.5 gives 1 - 0.5 x
    // 0.5 = 0.75, and a blocked sample, which counts as black, gives 1 - 0.25 = 0.75. With the
    // tint on, the remaining 0.5 is multiplied by the tint of 0.5 to give 0.25.
    const struct {
        const Light::SampleBase* sample;
        float strength;
        bool tint;
        float expected;
    } cases[] = {
        {&behindGrey, 0.5f, false, 0.75f}, {&behindGrey, 1.0f, false, 0.5f}, {&blocked, 0.25f, false, 0.75f},
        {&blocked, 1.0f, false, 0.0f},     {&blocked, 0.0f, false, 1.0f},    {&blocked, 0.5f, true, 0.25f},
    };
    for (const auto& c : cases) {
        Interface::LightCommon common;
        common.shadowDensity = c.strength;
        common.tintVisibility = c.tint;
        common.shadowTint = {0.5f, 0.5f, 0.5f, 1.0f};
        const Colour t = ComputeLightTransmission(LightTrait::ShadowableLight(common), {}, *c.sample);
        EXPECT_FLOAT_EQ(t.r, c.expected) << c.strength;
        EXPECT_EQ(t.a, 1.0f);
    }
    // With shadows switched off even a blocked sample lets everything through.
    Interface::LightCommon noShadows;
    noShadows.castShadows = 0;
    EXPECT_EQ(ComputeLightTransmission(LightTrait::ShadowableLight(noShadows), {}, blocked), Colour(1.0f));
}

TEST(LightShadowRay, StopsShortAndPassesTheBackOfItsSurface)
{
    FakeLitSample lit;
    Interface::LightCommon common;
    const LightTrait::ShadowableLight light(common);
    const ShadowRay front = MakeLightShadowRay(light, {}, {0, 0, 4}, {0, 0, 1}, lit, 4.0f);
    EXPECT_EQ(front.direction, (Vector3{0, 0, 1}));
    // The ray ends a hundred-thousandth short of the given distance, here at 3.99996.
    EXPECT_FLOAT_EQ(front.maxDistance, 4.0f * 0.99999f);
    EXPECT_TRUE(front.lightFlag);
    EXPECT_FALSE(front.ignoreOpacity);
    common.shadowRayFlag = 0;
    // The trait is built again after the flag changes, so the result does not hang on whether it
    // copied the message. No distance is passed: it comes from the vector's length, 2. The vector
    // points against {0, 0, 1}, which is what turns ignoreOpacity on.
    const ShadowRay back = MakeLightShadowRayTo(LightTrait::ShadowableLight(common), {}, {0, 0, -2}, {0, 0, 1}, lit);
    EXPECT_FALSE(back.lightFlag);
    EXPECT_TRUE(back.ignoreOpacity);
    EXPECT_FLOAT_EQ(back.maxDistance, 2.0f * 0.99999f);
}

TEST(LightShapeFalloff, CircularRectangularAndOtherShapes)
{
    const auto record = [](int shape, float inner, bool power) {
        LightTrait::DirectionalLight falloff(Interface::LightCone{});
        falloff.shape = shape;
        falloff.powerMode = power;
        // Set last, when shape and mode are in place. In power mode an inner fraction of 0.5 gives
        // power 1, as the final check of this test confirms.
        SetFalloffInner(falloff, inner);
        return falloff;
    };
    // The smooth step: 0 at 0, 0.5 at 0.5 and 1 at 1, flat at both ends.
    const auto smooth = [](float t) { return (3 - 2 * t) * t * t; };
    // For the circle the distance is the length of (a, b): 0.3 and 0.3 give 0.42, inside the inner
    // 0.5, so full light. At 0.75 the fade is (1 - 0.75) / 0.5 = 0.5, and the smooth step leaves
    // it at 0.5. For the rectangle each axis at 0.9 gives 0.2, and the step is applied to their
    // product, 0.04.
    const struct {
        LightTrait::DirectionalLight falloff;
        float a, b, expected;
    } cases[] = {
        {record(0, 0.5f, true), 0.5f, 0, 0.5f},                   // power 1: halved at the inner fraction
        {record(0, 0.5f, true), 0, 0, 1.0f},
        {record(0, 0.0f, true), 0, 0, 0.0f},                      // power 0 lights nothing
        {record(0, 0.5f, false), 0.3f, 0.3f, 1.0f},
        {record(0, 0.5f, false), 0.75f, 0, 0.5f},
        {record(0, 0.5f, false), 1.01f, 0, 0.0f},
        {record(1, 0.5f, true), 0.9f, 0.9f, smooth(0.2f * 0.2f)}, // both beyond: the smooth step
        {record(1, 0.5f, true), 0.75f, 0.1f, 0.25f},              // one beyond: the power
        {record(1, 0.5f, false), 0.4f, 1.2f, 0.0f},
        {record(2, 0.5f, false), 0, 0, 0.0f},
        {record(0, 0.5f, false), NAN, 0, 0.0f},                   // a beam of size 0 on its axis
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LightShapeFalloff(c.falloff, c.a, c.b), c.expected, 1e-6f) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(record(0, 0.5f, true).power, 1.0f);
}

TEST(LuminousOpening, ShapesInInches)
{
    const auto shape = [](const std::string& opening, int units) {
        std::string text = IESText({0, 90}, {0}, {{1, 1}}, "\n", 1, opening);
        // The number just before the opening is the unit type, which IESText writes as 1.
        // Searching for it together with the opening keeps other ones in the line from being hit.
        text.replace(text.find(" 1 " + opening), 3, " " + std::to_string(units) + " ");
        return LuminousOpeningShape(IESProfile(text));
    };
    const auto sphere = shape("-2 -2 -2", 1);
    ASSERT_TRUE(sphere);
    // Two feet are 24 inches. boost::get throws if the variant holds another alternative, so each
    // get also checks which shape was chosen.
    EXPECT_FLOAT_EQ(boost::get<float>(*sphere), 24.0f);
    const auto rectangle = shape("2 3 0", 2);
    ASSERT_TRUE(rectangle);
    // Unit type 2 is metres: 2 x 39.37 = 78.74 and 3 x 39.37 = 118.11.
    EXPECT_NEAR(boost::get<Interface::RectangleSize>(*rectangle).width, 78.74f, 1e-3f);
    EXPECT_NEAR(boost::get<Interface::RectangleSize>(*rectangle).height, 118.11f, 1e-3f);
    const auto box = shape("-1 2 3", 0);
    ASSERT_TRUE(box);
    EXPECT_EQ(boost::get<Interface::CuboidSize>(*box), (Interface::CuboidSize{1, 2, 3}));
    EXPECT_FALSE(shape("0 3 1", 1));
}

class MapLight final : public LightTrait::ColouredLight {
public:
    MapLight() : ColouredLight({2, 3, 4, 1}) {}
};

TEST(LightColourMap, TheMapInTheDirectionTimesTheColour)
{
    MapLight light;
    const auto map = MakeNode<ConstantMap>(Colour{0.5f, 0.5f, 0.5f, 0.25f});
    // Setting a map reports a change even at amount 0, where it has no effect on the colour yet.
    EXPECT_EQ(light.SetMap(0, {map.Get(), 0.0f}).GetBits(), 0x02);
    EXPECT_EQ(EvaluateLightMapInDirection(light, {0, 0, 1}), (Colour{2, 3, 4, 1})); // amount 0: the colour
    light.SetMap(0, {map.Get(), 1.0f});
    // Each channel is multiplied, alpha included: 3 x 0.5 = 1.5 and 1 x 0.25 = 0.25.
    EXPECT_EQ(EvaluateLightMapInDirection(light, {0, 0, 1}), (Colour{1, 1.5f, 2, 0.25f}));
    EXPECT_THROW(light.GetMap(1), std::out_of_range);

    MapLight other;
    // Only the colours count here: they are equal, although just one of the lights has a map.
    EXPECT_EQ(SwapLightColourIfChanged(light, other).GetBits(), 0);
    // Locals are destroyed in reverse order, so the map handle goes before the light. The slot is
    // emptied while the map still exists.
    light.SetMap(0, {nullptr, 0.0f});
}

} // namespace
