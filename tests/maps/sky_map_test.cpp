/*
 * Checks the sky model's zenith values and the colours the sky map derives from them. The
 * message's turbidity and sun angles determine the model and the sun colour, and a lookup
 * direction then falls on the sun disc, the sky or the ground, each with its own alpha rule. An
 * update has to recompute the stored model as well as take over the new message.
 */
#include "maps/SkyMap.h"
#include "MapTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace Orvex;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

Interface::Maps::Sky Message(float turbidity, float zenith)
{
    Interface::Maps::Sky m;
    m.mapCommon.environmentMapping = 1;
    m.turbidity = turbidity;
    m.sunAnglesGiven = true;
    m.sunZenith = zenith;
    m.sunAzimuth = 0.3f;
    m.sunDiscSize = 0.01f;
    m.colour = {0.5f, 0.5f, 0.5f, 0.75f};
    m.skyIntensity = 2.0f;
    m.sunIntensity = 3.0f;
    return m;
}

// The latitude-longitude position of the zenith (v = 1) or of a direction below the horizon.
testing_support::FixedContext At(float u, float v)
{
    testing_support::FixedContext c;
    c.environment = true;
    c.texture = {u, v, 0, 0, 0, 0, false};
    return c;
}

} // namespace

TEST(SkyModel, ZenithValues)
{
    const SkyModel two = SkyModel::For(2.0f, 0.0f);
    EXPECT_NEAR(two.zenithLuminance, 13514.5f, 1.0f);
    EXPECT_NEAR(two.zenithX, 0.26673f, 1e-5f);
    EXPECT_NEAR(two.zenithY, 0.27718f, 1e-5f);
    // 0.5235988 radians is 30 degrees.
    const SkyModel three = SkyModel::For(3.0f, 0.5235988f);
    EXPECT_NEAR(three.zenithLuminance, 8642.2f, 1.0f);
    EXPECT_NEAR(three.zenithX, 0.25339f, 1e-5f);
    EXPECT_NEAR(three.zenithY, 0.25971f, 1e-5f);
}

TEST(SkyMap, TheZenithHasTheZenithColour)
{
    const auto map = MakeNode<SkyMap>(Message(3.0f, 0.5235988f));
    const SkyModel& m = map->GetModel();
    const float y = m.zenithLuminance;
    // Conversion from xyY to XYZ: X = x * Y / y and Z = (1 - x - y) * Y / y.
    const Colour expected = XYZToRGB(m.zenithX * y / m.zenithY, y, (1 - m.zenithX - m.zenithY) * y / m.zenithY);
    const Colour c = map->GetColour(At(0.5f, 1.0f));
    // The factor 2 is skyIntensity. The tolerance is relative because the luminance is in the
    // thousands.
    EXPECT_NEAR(c.r, expected.r * 2.0f, std::fabs(expected.r) * 1e-4f);
    EXPECT_NEAR(c.b, expected.b * 2.0f, std::fabs(expected.b) * 1e-4f);
    EXPECT_EQ(c.a, 1.0f);
}

TEST(SkyMap, SunDiscGroundAndNight)
{
    // The sun straight up: the zenith lies in the disc and gets the sun colour as stored.
    const auto noon = MakeNode<SkyMap>(Message(2.0f, 0.0f));
    EXPECT_EQ(noon->GetColour(At(0.5f, 1.0f)), noon->GetSunColour());
    const Colour sun = SunColour(0.0f, 2.0f);
    // The stored sun colour already contains both intensities: 2 * 3 = 6.
    EXPECT_NEAR(noon->GetSunColour().r, sun.r * 6.0f, std::fabs(sun.r) * 1e-5f);
    // The ground is tinted, with the ground colour's alpha; just above the horizon counts as ground.
    const Colour ground = noon->GetColour(At(0.5f, 0.5f + 0.0005f));
    EXPECT_GT(ground.r, 0.0f);
    EXPECT_EQ(ground.a, 0.75f);
    // The ground colour is grey and has to stay grey, so the light on it must scale the channels
    // equally.
    EXPECT_EQ(ground.r, ground.g);

    const auto night = MakeNode<SkyMap>(Message(2.0f, kPi / 2 + 0.1f));
    // With the sun 0.1 radians below the horizon both halves are black, but sky and ground keep
    // their different alphas.
    EXPECT_EQ(night->GetColour(At(0.3f, 0.9f)), Colour(0, 0, 0, 1));
    EXPECT_EQ(night->GetColour(At(0.3f, 0.2f)), Colour(0, 0, 0, 0.75f));
}

TEST(SkyMap, SunAnglesFromDateAndAnUpdateRecomputes)
{
    Interface::Maps::Sky m = Message(2.0f, 0.0f);
    m.sunAnglesGiven = false;
    m.dayOfYear = 172;
    m.timeOfDay = 12.0f;
    m.latitude = 40.0f;
    const auto computed = MakeNode<SkyMap>(m);
    const auto [zenith, azimuth] = SunAngles(172, 12.0f, 40.0f, 0.0f);
    EXPECT_GT(zenith, 0.0f);
    // A zenith angle runs from 0 straight up to pi straight down.
    EXPECT_LT(zenith, kPi);
    EXPECT_TRUE(std::isfinite(azimuth));

    const auto map = MakeNode<SkyMap>(Message(2.0f, 0.0f));
    // Sending equal values again reports no change.
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<SkyMap>(Message(2.0f, 0.0f))), SceneChangeInvalidation{});
    map->UpdateFromMessage(*MakeNode<SkyMap>(Message(3.0f, 0.5235988f)));
    // The luminance was about 13514 before the update, so a model left over from the old message
    // would fail here.
    EXPECT_NEAR(map->GetModel().zenithLuminance, 8642.2f, 1.0f);
}
