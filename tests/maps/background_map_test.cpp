/*
 * Each colour test pairs a lookup at a chosen height v with a HorizonCamera and compares what
 * GetColourFor returns. Message decides which of the optional sky and ground colours exist, and
 * Level gives a horizontal view that the tests then tilt, lower or make parallel. The last two
 * tests cover deriving the HorizonCamera from a real Camera and exchanging colours on update.
 */
#include "maps/SketchUpBackgroundMap.h"
#include "MapTestSupport.h"
#include "scene/Camera.h"

#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// The context answers as an environment lookup, with u held at 0.5 so that only the height varies.
testing_support::FixedContext AtHeight(float v)
{
    testing_support::FixedContext c;
    c.environment = true;
    c.texture = {0.5f, v, 0, 0, 0, 0, false};
    return c;
}

// An optional colour that is not asked for stays unset, which differs from being black. The ground
// alone has alpha 0.5, so a result's alpha tells whether the ground supplied it.
Interface::Maps::SketchUpBackground Message(bool sky, bool ground)
{
    Interface::Maps::SketchUpBackground m;
    m.mapCommon.environmentMapping = 4;
    m.colour = {0.1f, 0.2f, 0.3f, 1};
    if (sky)
        m.skyColour = Interface::Colour{0.2f, 0.4f, 1.0f, 1};
    if (ground)
        m.groundColour = Interface::Colour{0.2f, 0.6f, 0.0f, 0.5f};
    return m;
}

// z is the up axis: the view runs along y, and height is the camera's distance above the ground
// plane, negative when below it.
HorizonCamera Level(float height = 1.0f)
{
    HorizonCamera c;
    c.direction = {0, 1, 0};
    c.height = height;
    return c;
}

void ExpectColour(const Colour& actual, const Colour& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-4f);
    EXPECT_NEAR(actual.g, expected.g, 1e-4f);
    EXPECT_NEAR(actual.b, expected.b, 1e-4f);
    EXPECT_NEAR(actual.a, expected.a, 1e-4f);
}

} // namespace

TEST(SketchUpBackgroundMap, OnlyTheBackgroundColourWithoutSkyOrGround)
{
    const auto map = MakeNode<SketchUpBackgroundMap>(Message(false, false));
    HorizonCamera up = Level();
    up.direction = {0, 0, 1};
    HorizonCamera parallel = Level();
    parallel.perspective = false;
    for (const HorizonCamera& camera : {Level(), up, parallel})
        for (float v : {0.0f, 0.3f, 0.9f})
            EXPECT_EQ(map->GetColourFor(AtHeight(v), camera), Colour(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(map->GetColour(AtHeight(0.5f)), Colour(0.1f, 0.2f, 0.3f, 1)); // no active camera
}

TEST(SketchUpBackgroundMap, SkyAndGroundGradientsMeetAtTheHorizon)
{
    const auto map = MakeNode<SketchUpBackgroundMap>(Message(true, true));
    ExpectColour(map->GetColourFor(AtHeight(1.0f), Level()), {0.2f, 0.4f, 1.0f, 1});
    // Just above the horizon the sky has faded to 0.24 of its colour plus 0.745, here (0.793,
    // 0.841, 0.985). The lookup sits slightly above 0.5 because 0.5 itself belongs to the ground.
    ExpectColour(map->GetColourFor(AtHeight(0.50001f), Level()),
                 {0.24f * 0.2f + 0.745f, 0.24f * 0.4f + 0.745f, 0.985f, 1});
    ExpectColour(map->GetColourFor(AtHeight(0.0f), Level()), {0.2f, 0.6f, 0.0f, 0.5f});
    // At the horizon the ground is halfway to white, (0.2 + 1) / 2 = 0.6 for red, while its alpha
    // stays 0.5.
    ExpectColour(map->GetColourFor(AtHeight(0.5f), Level()), {0.6f, 0.8f, 0.5f, 0.5f});
    // Below the ground plane the ground is not shown.
    EXPECT_EQ(map->GetColourFor(AtHeight(0.2f), Level(-1.0f)), Colour(0.1f, 0.2f, 0.3f, 1));
    // Looking up: the ground colour; a parallel view down: flat ground.
    HorizonCamera up = Level();
    // At v = 0.9 the level view would show sky, so getting the ground colour here proves that the
    // camera direction decides.
    up.direction = {0, 0, 1};
    EXPECT_EQ(map->GetColourFor(AtHeight(0.9f), up), Colour(0.2f, 0.6f, 0.0f, 0.5f));
    HorizonCamera down = Level();
    down.perspective = false;
    down.direction = {0, 0.6f, -0.8f};
    EXPECT_EQ(map->GetColourFor(AtHeight(0.9f), down), Colour(0.2f, 0.6f, 0.0f, 0.5f));
}

TEST(SketchUpBackgroundMap, HorizonFollowsTheCameraImagePlane)
{
    Camera camera({0, 0, 5}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.5f, 2.0f, 1.0f, Camera::Perspective);
    const HorizonCamera h = HorizonCamera::Of(camera);
    EXPECT_TRUE(h.perspective);
    EXPECT_NEAR(h.verticalExtent, 2.0f, 1e-5f);
    EXPECT_NEAR(h.verticalShift, 0.0f, 1e-6f);
    // The height is the z of the camera's position, 5.
    EXPECT_EQ(h.height, 5.0f);
}

TEST(SketchUpBackgroundMap, UpdateExchangesOptionalColours)
{
    const auto map = MakeNode<SketchUpBackgroundMap>(Message(false, true));
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<SketchUpBackgroundMap>(Message(false, true))),
              SceneChangeInvalidation{});
    // The map had no sky until now, so the sky colour at the top of the view shows that the
    // optional value came across with the update.
    map->UpdateFromMessage(*MakeNode<SketchUpBackgroundMap>(Message(true, true)));
    ExpectColour(map->GetColourFor(AtHeight(1.0f), Level()), {0.2f, 0.4f, 1.0f, 1});
}
