/*
 * These tests follow a lookup through the base class: GetCoordinates picks and reorders a record
 * from the context, then TransformCoordinates places, distorts and wraps it or rejects it. RampMap
 * returns the placed u as grey, which lets the gradient test know its slope exactly. The later
 * tests check intensity, bump gradients and how UpdateFromMessage reports changes to holders, and
 * ConstantMap serves as the map that ignores placement.
 */
#include "maps/ConstantMap.h"
#include "MapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Orvex;
using testing_support::AtUV;
using testing_support::CountingHolder;
using testing_support::FixedContext;
using testing_support::RampMap;

namespace {

Interface::MapCommon Common() { return {}; }

// The three footprints differ, so a swapped or wrongly scaled axis shows up in the result.
MapCoordinates Record(float u, float v, float w = 0.0f)
{
    return {u, v, w, 0.1f, 0.2f, 0.3f, false};
}

} // namespace

TEST(ColourMapCoordinates, MappingModeSelectsTheContextQuery)
{
    FixedContext context;
    context.texture = Record(1, 2);
    context.position = Record(3, 4);
    context.projected = Record(5, 6);
    struct Case {
        std::int32_t mode;
        float u;
    };
    // The u values 1, 3 and 5 tell which query answered. Modes 0 and 1 both read the texture
    // coordinate, while -1 and 4, outside the handled range, give a zero u.
    for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{3, 5}, Case{4, 0}}) {
        Interface::MapCommon common = Common();
        common.coordinateSource = c.mode;
        common.channel = 7;
        const RampMap map(common, {});
        EXPECT_EQ(map.GetCoordinates(context).u, c.u) << c.mode;
    }
    // An environment context answers for the environment projection, whatever the mode.
    context.environment = true;
    // The loop's texture queries were recorded too, so the list is emptied before checking that
    // exactly one query is made, with the environment mapping 4 as its argument. Source 2 would
    // have given u = 3.
    context.channels.clear();
    Interface::MapCommon common = Common();
    common.coordinateSource = 2;
    common.environmentMapping = 4;
    EXPECT_EQ(RampMap(common, {}).GetCoordinates(context).u, 1.0f);
    EXPECT_EQ(context.channels, std::vector<std::int32_t>{4});
}

TEST(ColourMapCoordinates, AxisOrderRotatesAxesAndClearsTheDegenerateFlag)
{
    FixedContext context;
    context.texture = {1, 2, 3, 0.1f, 0.2f, 0.3f, true};
    Interface::MapCommon common = Common();
    // Plane 1 turns (u, v, w) into (v, w, u) and plane 2 into (w, u, v), with the footprints
    // moving along with their axes.
    common.coordinatePlane = 1;
    EXPECT_EQ(RampMap(common, {}).GetCoordinates(context), (MapCoordinates{2, 3, 1, 0.2f, 0.3f, 0.1f, false}));
    common.coordinatePlane = 2;
    EXPECT_EQ(RampMap(common, {}).GetCoordinates(context), (MapCoordinates{3, 1, 2, 0.3f, 0.1f, 0.2f, false}));
    // A plane outside the handled values returns the record untouched, including its degenerate
    // flag.
    common.coordinatePlane = 3;
    EXPECT_EQ(RampMap(common, {}).GetCoordinates(context), context.texture);
}

TEST(ColourMapPlacement, WrapsByRepeatMirrorOrRange)
{
    struct Case {
        std::uint8_t mirror, repeat;
        float u;
        bool ok;
        float wrapped;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Without repeat or mirror the range 0 to 1 includes its ends. Repeat keeps the fraction, so
    // -0.25 becomes 0.75. Mirror fits an image and its reflection into one unit: 1.25 gives 2 x
    // 0.25 = 0.5 and 1.75 gives 2 x (1 - 0.75) = 0.5. Mirror wins when both are set. The value 3e9
    // is beyond a 32-bit integer and must still wrap, and NaN or infinity is rejected.
    for (const Case c : {Case{0, 0, 1.0f, true, 1.0f}, Case{0, 0, 1.0001f, false, 0}, Case{0, 0, -0.01f, false, 0},
                         Case{0, 1, 1.25f, true, 0.25f}, Case{0, 1, -0.25f, true, 0.75f},
                         Case{1, 0, 1.25f, true, 0.5f}, Case{1, 0, 1.75f, true, 0.5f}, Case{1, 1, 1.25f, true, 0.5f},
                         Case{0, 1, 3e9f, true, 0.0f}, Case{0, 1, nan, false, 0}, Case{1, 0, inf, false, 0},
                         Case{0, 0, nan, false, 0}}) {
        Interface::MapCommon common = Common();
        common.transformAboutOrigin = 1;
        common.mirrorU = c.mirror;
        common.tileU = c.repeat;
        const RampMap map(common, {});
        // v = 0.5 is valid in itself, so the outcome depends on u alone.
        MapCoordinates r = Record(c.u, 0.5f);
        EXPECT_EQ(map.TransformCoordinates(r), c.ok) << c.u;
        if (c.ok) {
            EXPECT_FLOAT_EQ(r.u, c.wrapped) << c.u;
        }
    }
    // A rejected u leaves v as it was; a non-finite v fails even when u repeats.
    Interface::MapCommon common = Common();
    common.transformAboutOrigin = 1;
    common.tileV = 1;
    const RampMap map(common, {});
    // u = 2 fails first. Had v been processed, repetition would have turned 1.5 into 0.5.
    MapCoordinates r = Record(2.0f, 1.5f);
    EXPECT_FALSE(map.TransformCoordinates(r));
    EXPECT_EQ(r.v, 1.5f);
    common.tileU = 1;
    MapCoordinates s = Record(0.5f, inf);
    EXPECT_FALSE(RampMap(common, {}).TransformCoordinates(s));
}

TEST(ColourMapPlacement, RotatesAboutTheCentreAndScalesTheFootprint)
{
    Interface::MapCommon common = Common();
    common.uvwRotation.z = std::numbers::pi_v<float> / 2.0f;
    common.blur = 2.0f;
    common.blurOffset = 0.5f;
    common.uvwScale = {3.0f, 1.0f, 1.0f};
    common.tileU = common.tileV = 1;
    MapCoordinates r = Record(1.0f, 0.5f);
    const RampMap map(common, {});
    EXPECT_TRUE(map.TransformCoordinates(r));
    // (0.5, 0) about the centre turns to (0, 0.5), then u is scaled by 3.
    EXPECT_NEAR(r.u, 0.5f, 1e-6f);
    EXPECT_NEAR(r.v, 1.0f - 1.0f, 1e-6f); // v = 1 wraps to 0 under repetition
    // Each footprint is scaled by its own axis, multiplied by the blur and raised by the offset: 3
    // x 0.1 x 2 + 0.5 = 1.1. The rotation does not exchange footprints, so U still starts from
    // 0.1.
    EXPECT_FLOAT_EQ(r.footprintU, 3.0f * 0.1f * 2.0f + 0.5f);
    EXPECT_FLOAT_EQ(r.footprintV, 0.2f * 2.0f + 0.5f);
    EXPECT_FLOAT_EQ(r.footprintW, 0.3f * 2.0f + 0.5f);

    // With the same quarter turn but no repetition, v = 1 is the end of the valid range and stays
    // 1 instead of wrapping to 0.
    Interface::MapCommon plain = Common();
    plain.uvwRotation.z = std::numbers::pi_v<float> / 2.0f;
    MapCoordinates q = Record(1.0f, 0.5f);
    EXPECT_TRUE(RampMap(plain, {}).TransformCoordinates(q));
    EXPECT_NEAR(q.u, 0.5f, 1e-6f);
    EXPECT_NEAR(q.v, 1.0f, 1e-6f);

    // A degenerate record is refused before any step changes it, so the caller gets it back as it
    // was.
    MapCoordinates degenerate = Record(0.2f, 0.2f);
    degenerate.degenerate = true;
    const MapCoordinates before = degenerate;
    EXPECT_FALSE(map.TransformCoordinates(degenerate));
    EXPECT_EQ(degenerate, before);
}

TEST(ColourMapPlacement, DistortsOnlyWithAPositiveAmount)
{
    Interface::MapCommon2 common2;
    common2.uvNoise = 1;
    // The noise is switched on but has amount 0, so u must come through unchanged; the same
    // settings with amount 1 must move it.
    common2.uvNoiseAmount = 0.0f;
    common2.uvNoiseLevels = 3;
    common2.uvNoiseSize = 0.1f;
    MapCoordinates r = Record(0.3f, 0.4f);
    EXPECT_TRUE(RampMap(Common(), common2).TransformCoordinates(r));
    EXPECT_FLOAT_EQ(r.u, 0.3f);
    common2.uvNoiseAmount = 1.0f;
    MapCoordinates d = Record(0.3f, 0.4f);
    RampMap(Common(), common2).TransformCoordinates(d);
    EXPECT_NE(d.u, 0.3f);
    // A size of 0 makes the noise coordinates infinite: no noise rather than an error.
    common2.uvNoiseSize = 0.0f;
    MapCoordinates z = Record(0.3f, 0.4f);
    EXPECT_TRUE(RampMap(Common(), common2).TransformCoordinates(z));
    EXPECT_FLOAT_EQ(z.u, 0.3f);
}

TEST(ColourMapIntensityAndGradient, IntensityAndFiniteDifferenceBump)
{
    const RampMap ramp;
    // Alpha scales the intensity: white at alpha 0.5 counts as 0.5, and at alpha 0 as nothing.
    EXPECT_FLOAT_EQ(ramp.GetIntensity({1, 1, 1, 0.5f}), 0.5f);
    EXPECT_EQ(ramp.GetIntensity({1, 1, 1, 0}), 0.0f);

    const auto constant = MakeNode<ConstantMap>(Colour(0.4f));
    // A uniform colour has no slope, so even a scale of 5 leaves the normal pointing straight
    // along z.
    EXPECT_EQ(constant->GetGradient(AtUV(0.3f, 0.3f), 5.0f), Vector3(0, 0, 1));

    // Intensity = u: the slope along u is 1 per unit whatever the step (0.01 without footprint).
    for (const float footprint : {0.0f, 0.05f}) {
        // A nonzero footprint replaces the default step, and dividing by the step keeps the slope
        // the same. Around 0.3 both steps stay inside 0 to 1, so no rejected lookup disturbs it.
        // The expected normal is (-1, 0, 1) normalised, about (-0.707, 0, 0.707).
        const Vector3 g = ramp.GetGradient(AtUV(0.3f, 0.3f, footprint, footprint), 100.0f);
        const float gu = -1.0f; // 1 x scale 100 x -0.01
        const float n = 1.0f / std::sqrt(gu * gu + 1.0f);
        EXPECT_NEAR(g.x, gu * n, 1e-4f) << footprint;
        EXPECT_NEAR(g.y, 0.0f, 1e-6f);
        EXPECT_NEAR(g.z, n, 1e-4f);
    }
}

TEST(ColourMapUpdate, ChangesReachHoldersAndReplaceOtherClasses)
{
    // The reference is typed by the base class so that it can end up naming a map of another class
    // in the last step.
    SceneNodeRef<ColourMap2D> map(MakeNode<ConstantMap>(Colour(0.5f)));
    // Unchanged: 0 and nothing announced.
    CountingHolder holder;
    holder.SetMap(0, {map.Get(), 1.0f});
    // Entries from connecting the map are dropped, so what follows counts only updates.
    holder.changes.clear();
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<ConstantMap>(Colour(0.5f))), SceneChangeInvalidation{});
    EXPECT_TRUE(holder.changes.empty());

    // Only the placement changed: the holders' answer, and the values are exchanged.
    Interface::Maps::Constant message;
    // The colour equals the map's present grey, which leaves the scale as the only difference.
    message.colour = {0.5f, 0.5f, 0.5f, 1.0f};
    message.mapCommon.uvwScale = {2, 2, 2};
    auto incoming = MakeNode<ConstantMap>(message);
    // This answer differs from the holder's default, so the update can only return it by passing
    // on what the holder said.
    holder.answer = SceneChangeInvalidation::LightingChanged;
    EXPECT_EQ(map->UpdateFromMessage(*incoming), SceneChangeInvalidation::LightingChanged);
    EXPECT_EQ(holder.changes, std::vector<std::uint32_t>{0});
    EXPECT_EQ(map->GetMapCommon().uvwScale.x, 2.0f);
    // The placement matrix is derived from the common values and has to be rebuilt when they are
    // exchanged, or lookups would keep the old scale.
    EXPECT_EQ(map->GetPlacement().forward[0], 2.0f);
    EXPECT_EQ(incoming->GetMapCommon().uvwScale.x, 1.0f);

    // A change with no holder connected reports 0.
    holder.SetMap(0, {nullptr, 0.0f});
    EXPECT_EQ(map->UpdateFromMessage(*MakeNode<ConstantMap>(Colour(0.9f))), SceneChangeInvalidation{});
    EXPECT_EQ(map->GetColour(FixedContext{}), Colour(0.9f));

    // Another class takes the map's place in its ring.
    auto other = MakeNode<RampMap>();
    RampMap* const replacement = other.Get();
    // No holder is connected, and the last answer set was LightingChanged, so SceneChanged comes
    // from the replacement itself.
    EXPECT_EQ(map->UpdateFromMessage(*replacement), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(map.Get(), replacement);
}

TEST(ConstantMap, SameColourForEveryContext)
{
    Interface::Maps::Constant message;
    message.colour = {0.1f, 0.2f, 0.3f, 0.4f};
    message.mapCommon.tileU = 0;
    // With this offset and no repetition, a map that used its placement would reject these
    // lookups; the constant colour must come back regardless.
    message.mapCommon.uvwOffset = {5, 5, 5};
    const auto map = MakeNode<ConstantMap>(message);
    FixedContext environment;
    environment.environment = true;
    EXPECT_EQ(map->GetColour(environment), Colour(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(map->GetColour(AtUV(7, -3)), Colour(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FALSE(map->AffectsGeometry());
    EXPECT_TRUE(map->IsActive());
    EXPECT_EQ(map->GetWidth(), 1024);
}
