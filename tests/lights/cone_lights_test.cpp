/*
 * Runs spot and directional lights through the whole path from message to illumination: a message
 * with a cone builds the light, the light puts a sample into a receiver, and the sample yields a
 * shadowed and an unshadowed colour. Both lights read the same cone fields, but the spot light
 * takes them as full angles in degrees and the directional light as distances from its axis.
 * Further tests compare the photons' energy with the direct light, and check the change bits that
 * updates return. Those update tests depend on their order, because each update is compared with
 * the state the one before left behind.
 */
#include "lights/DirectionalLight.h"
#include "lights/SpotLight.h"

#include "LightDoubles.h"
#include "lights/PhotonSampleAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Orvex;
using namespace test;

namespace {

// As a cone size for the directional light, this makes a beam that no test point can fall outside
// of.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Fills a cone record from plain arguments. The defaults give a round beam with linear falloff and
// no light outside the cone.
Interface::LightCone Cone(float inner, float size, bool power = false, bool insideOnly = false, int shape = 0,
                          float aspect = 1.0f)
{
    Interface::LightCone cone;
    cone.innerCone = inner;
    cone.outerCone = size;
    cone.smoothFalloff = power ? 1 : 0;
    cone.lightOutsideCone = insideOnly ? 1 : 0;
    cone.coneShape = shape;
    cone.coneAspect = aspect;
    return cone;
}

template <class Message>
Message WithCone(const Interface::LightCone& cone, const Interface::Colour& colour = {4, 4, 4, 1})
{
    Message m;
    m.colour = colour;
    m.cone = cone;
    return m;
}

// The illumination of the light's one sample at the local point, blocked when asked.
template <class Light>
LightIllumination At(const Light& light, const Point& p, bool blocked = false)
{
    // The point owns the receiver that collects the sample and supplies the context for evaluating
    // it, so one object must serve both steps.
    LightingPoint point(p);
    light.GenerateLightSamples(*point.receiver);
    // A light may decline to make a sample for a point it can't reach. The default illumination
    // then stands for no light.
    if (point.receiver->samples.empty())
        return {};
    // Blocking has to come before GetIllumination, since it decides how much of the shadowed
    // colour is left.
    if (blocked)
        point.receiver->samples[0]->SetBlocked();
    return point.receiver->samples[0]->GetIllumination(point.Context());
}

Interface::LightCone Spread(float degrees)
{
    // The inner angle grows with the square of the spread: 60 gives 3600 / 180 = 20 degrees and 90
    // gives 45.
    return Cone(degrees * degrees / 180.0f, degrees, true);
}

TEST(SpotLight, TheSpreadBecomesTheConeRecord)
{
    const SpotLight light(WithCone<Interface::SpotLight>(Spread(60)));
    // The angles are halved and turned into tangents. The size is tan(30°) = 0.57735, and the
    // inner value is the ratio tan(10°) / tan(30°) = 0.17633 / 0.57735 = 0.30541.
    EXPECT_NEAR(light.GetCone().size, 0.57735f, 1e-5f);
    EXPECT_NEAR(light.GetCone().inner, 0.30541f, 1e-5f);
    // This exponent gives half strength at the inner edge: (1 - 0.30541)^1.9020 = 0.5.
    EXPECT_NEAR(light.GetCone().power, 1.9020f, 1e-4f);
    // The half angle belongs to the inner cone, not the outer one: 20 / 2 = 10 degrees, or
    // 0.174533 radians.
    EXPECT_NEAR(light.GetHalfAngle(), 0.174533f, 1e-6f);
}

TEST(SpotLight, LightsItsConeWithTheSquareOfTheDepth)
{
    const SpotLight light(WithCone<Interface::SpotLight>(Spread(60)));
    // On the axis at depth 2 the colour 4 becomes 4 / 2² = 1. Alpha is not scaled.
    EXPECT_EQ(At(light, {0, 0, -2}).shadowed, (Colour{1, 1, 1, 1}));
    // At x = 2 and depth 2 the point is 45 degrees off the axis, beyond the edge at 30 degrees,
    // and even the unshadowed colour is zero.
    const LightIllumination outside = At(light, {2, 0, -2});
    EXPECT_EQ(outside.shadowed.r, 0.0f);
    EXPECT_EQ(outside.unshadowed.r, 0.0f);
    EXPECT_EQ(At(light, {0, 0, 2}).unshadowed.r, 0.0f); // behind the light
    EXPECT_EQ(At(light, {1, 0, 0}).unshadowed.r, 0.0f); // in its plane: nothing, not infinity
    EXPECT_TRUE(At(light, {0, 0, 0}).unshadowed == Colour());

    // The cone factor reaches only the shadowed colour.
    const float f = At(light, {0.25f, 0, -1}).shadowed.r / 4;
    // At depth 1 an offset of 0.25 is 0.25 / 0.57735 = 0.43 of the way to the edge, past the inner
    // 0.305, so the light is weakened but not gone.
    EXPECT_GT(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    EXPECT_EQ(At(light, {0.25f, 0, -1}).unshadowed.r, 4.0f);

    // Power mode with an inner angle of 0: power 0, no light anywhere.
    const SpotLight dark(WithCone<Interface::SpotLight>(Cone(0, 60, true)));
    EXPECT_EQ(At(dark, {0, 0, -2}).shadowed.r, 0.0f);
    // The message's default cone has size 0: factor 0 everywhere, also on the axis.
    const SpotLight closed(WithCone<Interface::SpotLight>(Interface::LightCone{}));
    for (const Point& p : {Point{0, 0, -2}, Point{0.1f, 0, -2}}) {
        const LightIllumination l = At(closed, p);
        EXPECT_EQ(l.shadowed.r, 0.0f);
        // On the axis both the offset and the size are 0, so a careless ratio would be 0 / 0 and
        // spread NaN into the image.
        EXPECT_FALSE(std::isnan(l.unshadowed.r));
    }
}

TEST(SpotLight, ShadowsInsideOnlyLightsEveryPointAndShadowsOnlyInTheCone)
{
    Interface::LightCone cone = Spread(60);
    cone.lightOutsideCone = 1;
    const SpotLight light(WithCone<Interface::SpotLight>(cone));
    // With this flag the cone no longer limits the light, so the point behind gets 4 / 2² = 1 as
    // well.
    EXPECT_EQ(At(light, {0, 0, 2}).unshadowed.r, 1.0f);            // above the light
    // The same distance rule gives 1 here, and blocking the sample changes nothing because the
    // point is outside the cone.
    EXPECT_EQ(At(light, {4, 0, -2}, true).shadowed.r, 1.0f);       // outside: unshadowed
    EXPECT_EQ(At(light, {0, 0, -2}, true).shadowed.r, 0.0f);       // inside: blocked
}

TEST(SpotLight, ARectangularBeamScalesItsAxesByTheAspect)
{
    // Aspect 4: x is tested at x / 2, y at y * 2. With the edge at 1/size, a point at
    // (1.5 size, 0) is inside and (0, 0.6 size) outside.
    const SpotLight light(WithCone<Interface::SpotLight>(Cone(0, 60, false, false, 1, 4)));
    const float size = light.GetCone().size;
    // The depth is 1, so the offsets compare directly with the size: 1.5 / 2 = 0.75 is inside, 0.6
    // * 2 = 1.2 outside and 0.4 * 2 = 0.8 inside.
    EXPECT_GT(At(light, {1.5f * size, 0, -1}).shadowed.r, 0.0f);
    EXPECT_EQ(At(light, {0, 0.6f * size, -1}).shadowed.r, 0.0f);
    EXPECT_GT(At(light, {0, 0.4f * size, -1}).shadowed.r, 0.0f);
}

TEST(SpotLight, PhotonsLeaveWithinTheInnerConeCarryingItsFluxOverPi)
{
    // The allocator is installed through a plain pointer and must outlive every photon made below.
    PassThroughAllocator photons;
    SetPhotonSampleAllocator(&photons);
    // A flat beam and one that falls off inside its inner cone too.
    for (const bool power : {false, true}) {
        SpotLight light(WithCone<Interface::SpotLight>(Cone(120, 150, power), {1, 1, 1, 1}));
        constexpr int kPhotons = 20000;
        // Must be set before drawing, as the light's power is shared out among this many photons.
        light.SetPhotonCount(kPhotons);
        const float cosHalf = std::cos(light.GetHalfAngle());
        double carried = 0.0;
        for (int i = 0; i < kPhotons; ++i) {
            std::optional<PhotonRay> ray = light.GetPhotonRay();
            ASSERT_TRUE(ray);
            // The inner angle of 120 degrees gives a half angle of 60, so the downward part of a
            // direction is at least 0.5.
            EXPECT_LE(ray->direction.z, -cosHalf + 1e-5f);
            // Photons start slightly below the light, not exactly in its plane.
            EXPECT_EQ(ray->origin, (Point{0, 0, -3.0e-5f}));
            carried += ray->photon->GetColour({}).r;
            // Hands each photon back once its colour has been read, so none is left when the
            // allocator is taken away.
            ray->photon->ReleaseTo(photons);
        }
        // The flux of the direct light through the inner cone's cap of the unit sphere, which
        // faces the light: rings of equal polar angle, midpoint rule.
        double flux = 0.0;
        constexpr int kRings = 400;
        const double step = light.GetHalfAngle() / kRings;
        for (int k = 0; k < kRings; ++k) {
            const double theta = (k + 0.5) * step;
            const Point p{static_cast<float>(std::sin(theta)), 0.0f, static_cast<float>(-std::cos(theta))};
            // A ring at angle theta on the unit sphere has the area 2 * pi * sin(theta) * step.
            // For the flat beam at full strength, 1 / cos² summed up to 60 degrees gives 2 * pi,
            // so the photons should carry about 2.
            flux += At(light, p).shadowed.r * 2.0 * 3.14159265358979 * std::sin(theta) * step;
        }
        // Sampling error of 20000 photons: well under 1 % for these beams.
        EXPECT_NEAR(carried * 3.14159265358979, flux, 0.02 * flux) << (power ? "power falloff" : "flat");
    }
    // The allocator is a local of this test, so the global pointer must be cleared before it goes
    // out of scope.
    SetPhotonSampleAllocator(nullptr);
}

TEST(SpotLight, UpdatesReportWhatChanged)
{
    SpotLight light(WithCone<Interface::SpotLight>(Spread(60)));
    light.SetPhotonCount(10);
    // Builds a second light from the message and merges it into the first, returning the change
    // bits. The first light keeps the new values for the next call.
    const auto update = [&light](const Interface::SpotLight& m) {
        SpotLight incoming(m);
        return light.UpdateFromMessage(incoming).GetBits();
    };
    EXPECT_EQ(update(WithCone<Interface::SpotLight>(Spread(60))), 0);
    const float before = light.GetPhotonPower().r;
    // The wider cone sets 0x10 besides the 0x02 that a new colour sets alone, as the update after
    // it shows.
    EXPECT_EQ(update(WithCone<Interface::SpotLight>(Spread(90))), 0x12);
    EXPECT_NEAR(light.GetCone().size, 1.0f, 1e-5f);
    // The inner cone opens from 20 to 45 degrees, so more flux is shared by the same 10 photons.
    EXPECT_GT(light.GetPhotonPower().r, before);
    EXPECT_EQ(update(WithCone<Interface::SpotLight>(Spread(90), {1, 1, 1, 1})), 0x02);

    // Like the point light, the spot light takes a new shape and sample count over.
    Interface::SpotLight sphere = WithCone<Interface::SpotLight>(Spread(90), {1, 1, 1, 1});
    // Colour and cone repeat the last update, so the new shape and sample count alone account for
    // the bit.
    sphere.shape.value = 2.0f;
    sphere.shape.samples = 8;
    EXPECT_EQ(update(sphere), 0x01);
    EXPECT_TRUE(light.GetShape().HasArea());
    EXPECT_EQ(light.GetSampleCount(), 8u);
}

TEST(DirectionalLight, TheSunLightsEveryPointFully)
{
    Interface::DirectionalLight sun = WithCone<Interface::DirectionalLight>(Cone(kFloatMax, kFloatMax));
    sun.shadowSettings.shadowDensity = 0.5f;
    const DirectionalLight light(sun);
    const LightIllumination l = At(light, {1e6f, -3e5f, 20}, true);
    EXPECT_EQ(l.unshadowed, (Colour{4, 4, 4, 1}));
    // A density of 0.5 lets half the light through a full block: 4 * 0.5 = 2. The large offsets
    // don't weaken it either.
    EXPECT_EQ(l.shadowed, (Colour{2, 2, 2, 1}));
}

TEST(DirectionalLight, TheBeamFallsOffAtItsEdgeAndKeepsItsShadowsInsideWhenAsked)
{
    const DirectionalLight light(WithCone<Interface::DirectionalLight>(Cone(5, 10), {1, 1, 1, 1}));
    EXPECT_EQ(At(light, {4, 0, -3}).shadowed.r, 1.0f);
    // Full strength ends at 5 and the light at 10, so 7.5 gives (10 - 7.5) / (10 - 5) = 0.5.
    EXPECT_FLOAT_EQ(At(light, {7.5f, 0, 30}).shadowed.r, 0.5f); // depth plays no part
    const LightIllumination outside = At(light, {0, 11, 0});
    EXPECT_EQ(outside.shadowed.r, 0.0f);
    // Unlike the spot light, the directional light keeps its unshadowed colour outside the beam.
    EXPECT_EQ(outside.unshadowed.r, 1.0f);

    const DirectionalLight inside(WithCone<Interface::DirectionalLight>(Cone(5, 10, false, true), {1, 1, 1, 1}));
    EXPECT_EQ(At(inside, {11, 0, 0}, true).shadowed.r, 1.0f);
    EXPECT_EQ(At(inside, {4, 0, 0}, true).shadowed.r, 0.0f);

    const DirectionalLight rectangular(WithCone<Interface::DirectionalLight>(Cone(5, 10, false, false, 1, 2)));
    // Here the aspect leaves x at the full size of 10 and cuts y to 10 / 2 = 5; the spot light
    // instead splits it over both axes.
    EXPECT_GT(At(rectangular, {9.9f, 0, 0}).shadowed.r, 0.0f);
    EXPECT_EQ(At(rectangular, {0, 5.1f, 0}).shadowed.r, 0.0f);

    // The default cone (size 0) reaches nothing, on its axis included.
    const DirectionalLight closed(WithCone<Interface::DirectionalLight>(Interface::LightCone{}));
    EXPECT_EQ(At(closed, {0, 0, -1}).shadowed.r, 0.0f);
    EXPECT_EQ(At(closed, {1, 0, -1}).shadowed.r, 0.0f);
}

TEST(DirectionalLight, ShadowRaysGoUpWithoutEndAndNoPhotonsLeave)
{
    const DirectionalLight light(WithCone<Interface::DirectionalLight>(Cone(kFloatMax, kFloatMax)));
    LightingPoint point({3, 4, -5});
    EXPECT_TRUE(light.GenerateLightSamples(*point.receiver));
    const ShadowRay& ray = point.receiver->rays.at(0);
    EXPECT_EQ(ray.direction, (Vector3{-0.0f, -0.0f, 1}));
    // The limit stays just below the largest float, so it is still a finite distance.
    EXPECT_FLOAT_EQ(ray.maxDistance, kFloatMax * 0.99999f);
    EXPECT_EQ(point.receiver->samples[0]->GetDirection(point.Context()), ray.direction);
    EXPECT_FALSE(light.EmitsPhotons());
    EXPECT_FALSE(light.GetPhotonRay());

    TraceContext context;
    // Pairs each unsupported call with its exact message. A call that doesn't throw is recorded
    // with ADD_FAILURE, which lets the remaining pairs run.
    for (const auto& [call, text] :
         {std::pair<std::function<void()>, const char*>{[&] { light.AllocateSampleMemory(1, context); },
                                                         "Light::AllocateSampleMemory Unimplemented"},
          {[&] { light.CreateAreaSample({}, nullptr, 0); }, "Light::CreateAreaSample Unimplemented"},
          {[&] { light.GetAreaSample(nullptr, 0); }, "Light::GetAreaSample Unimplemented"}}) {
        try {
            call();
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST(DirectionalLight, UpdatesAndMovesReportWhatChanged)
{
    DirectionalLight light(WithCone<Interface::DirectionalLight>(Cone(5, 10)));
    const auto update = [&light](const Interface::DirectionalLight& m) {
        DirectionalLight incoming(m);
        return light.UpdateFromMessage(incoming).GetBits();
    };
    EXPECT_EQ(update(WithCone<Interface::DirectionalLight>(Cone(5, 10))), 0);
    EXPECT_EQ(update(WithCone<Interface::DirectionalLight>(Cone(5, 10), {1, 1, 1, 1})), 0x02);
    // Keeps the colour of the update before, so that the specular flag is the one difference.
    Interface::DirectionalLight noSpecular = WithCone<Interface::DirectionalLight>(Cone(5, 10), {1, 1, 1, 1});
    noSpecular.lightFlags.specularEnabled = 0;
    EXPECT_EQ(update(noSpecular), 0x02);
    EXPECT_FALSE(light.IsSpecular());
    Interface::DirectionalLight flag = noSpecular;
    flag.shadowSettings.shadowRayFlag = 0;
    EXPECT_EQ(update(flag), 0x01);
    // An identical default (size 0, a NaN fraction) is no change.
    DirectionalLight closed(WithCone<Interface::DirectionalLight>(Interface::LightCone{}));
    DirectionalLight again(WithCone<Interface::DirectionalLight>(Interface::LightCone{}));
    // NaN is unequal to itself, so comparing the fractions with a plain != would report a change
    // on every update.
    EXPECT_EQ(closed.UpdateFromMessage(again).GetBits(), 0);

    // A pure move by (1, 2, 3) with no rotation. The mask demands both bits 0x10 and 0x01 and
    // leaves any others open.
    EXPECT_EQ(light.SetLocalTransform({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}).GetBits() & 0x11, 0x11);
}

} // namespace
