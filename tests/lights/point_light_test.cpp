/*
 * Follows a point light from its message to the samples it hands a shading point, the photons it
 * sends out and the updates it takes. A light without area gives one sample and one shadow ray. A
 * light with area gives one container, which makes several subsamples and traces their rays
 * itself. Samples come from an allocator and must be released to that same allocator, which
 * several tests check through its list of live blocks. Intensity falls with the square of the
 * distance, and most expected numbers rest on that.
 */
#include "lights/PointLight.h"

#include "IESTexts.h"
#include "LightDoubles.h"
#include "lights/AreaLightSampleContainer.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/SampleConstruction.h"
#include "scene/RenderSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;
using namespace test;

namespace {

// The default shape is a rectangle without size, which acts as a point. That makes a plain light
// of any message that only names a colour.
Interface::PointLight Message(const Colour& colour, Interface::EmitterShape shape = Interface::RectangleSize{},
                              int samples = 0, bool oneSided = false)
{
    Interface::PointLight m;
    m.colour = {colour.r, colour.g, colour.b, colour.a};
    m.shape.value = std::move(shape);
    m.shape.samples = samples;
    m.oneSided = oneSided;
    return m;
}

// The light's samples at the point, with the shadow rays the receiver was given.
struct Lit : LightingPoint {
    Lit(const PointLight& light, const Point& p, const Normal& n = {0, 0, 1}) : LightingPoint(p, n)
    {
        // Samples are generated as part of construction, so a test can read the receiver straight
        // away. The result tells whether any light can arrive, not whether a sample was handed
        // over: a container can be present while this is false.
        generated = light.GenerateLightSamples(*receiver);
    }
    LightIllumination Illumination(std::size_t i = 0) const
    {
        // Throws when the light gave no sample, so tests for darkness look at the list itself.
        return receiver->samples.at(i)->GetIllumination(Context());
    }

    bool generated = false;
};

TEST(PointLight, APlainLightGivesOneSampleWithAShadowRayToItself)
{
    const PointLight light(Message({4, 4, 4, 1}));
    const Lit at(light, {0, 0, -2});
    ASSERT_EQ(at.receiver->samples.size(), 1u);
    EXPECT_TRUE(at.generated);
    const ShadowRay& ray = at.receiver->rays.at(0);
    EXPECT_EQ(ray.direction, (Vector3{0, 0, 1}));
    EXPECT_FLOAT_EQ(ray.maxDistance, 2.0f * 0.99999f);
    // Colour 4 at distance 2 gives 4 / 4 = 1.
    EXPECT_EQ(at.Illumination().unshadowed, (Colour{1, 1, 1, 1}));
    EXPECT_EQ(at.receiver->samples[0]->GetDirection(at.Context()), (Vector3{0, 0, 1}));

    // A point at the light itself receives nothing.
    const Lit inside(light, {0, 0, 0});
    EXPECT_TRUE(inside.receiver->samples.empty());
    EXPECT_FALSE(inside.generated);
}

TEST(PointLight, AOneSidedLightShinesDownWithACosine)
{
    const PointLight light(Message({1, 1, 1, 1}, Interface::RectangleSize{}, 0, true));
    EXPECT_TRUE(Lit(light, {0, 0, 0.5f}).receiver->samples.empty());
    // In the plane of the light there is still a sample, but its cosine is 0.
    EXPECT_EQ(Lit(light, {1, 0, 0}).Illumination().unshadowed.r, 0.0f);
    EXPECT_FLOAT_EQ(Lit(light, {0, 0, -2}).Illumination().unshadowed.r, 0.25f);
    // The squared distance is 8 and the direction is 45 degrees off the axis: 1 / 8 x 1 / sqrt(2),
    // about 0.088.
    EXPECT_NEAR(Lit(light, {2, 0, -2}).Illumination().unshadowed.r, 0.125f / std::sqrt(2.0f), 1e-6f);
}

TEST(PointLight, ABlockedSampleKeepsOnlyWhatTheShadowLetsThrough)
{
    Interface::PointLight m = Message({1, 1, 1, 1});
    m.shadowSettings.shadowDensity = 0.25f;
    const PointLight light(m);
    const Lit at(light, {0, 0, -1});
    at.receiver->samples[0]->SetBlocked();
    const LightIllumination l = at.Illumination();
    EXPECT_EQ(l.unshadowed.r, 1.0f);
    // A blocked sample loses only the share given by the density: 1 - 0.25 = 0.75. The unshadowed
    // value stays whole.
    EXPECT_FLOAT_EQ(l.shadowed.r, 0.75f);
}

TEST(PointLight, ASphereIsSampledAtSeveralPointsThatSumToOne)
{
    // The shape number is a diameter: the subsamples below lie at distance 1 from the centre.
    const PointLight light(Message({1, 1, 1, 1}, 2.0f, 8));
    // Inside, or within 1e-5 of its surface: nothing.
    EXPECT_TRUE(Lit(light, {0, 0, -1.000001f}).receiver->samples.empty());

    Lit at(light, {0, 0, -10}, {0, 0, 1});
    ASSERT_EQ(at.receiver->samples.size(), 1u);
    const auto* container = dynamic_cast<const AreaLightSampleContainer*>(at.receiver->samples[0]);
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(at.generated);
    EXPECT_EQ(container->GetGeneratedCount(), 8);
    EXPECT_TRUE(at.receiver->rays.empty()); // the container traces its own
    float sum = 0.0f;
    int count = 0;
    container->VisitSamples(
        [&](Sample& sample, const SampleContext& c) {
            const auto& s = static_cast<const PointLight::PointSample&>(sample);
            EXPECT_NEAR(Length(s.GetPosition()), 1.0f, 1e-4f); // on the sphere
            EXPECT_LT(s.GetPosition().z, 0.0f);                // on the side facing the point
            EXPECT_FALSE(s.IsBlocked());
            EXPECT_EQ(s.GetParentContainer(), container);
            sum += s.GetIllumination(c).unshadowed.r;
            ++count;
            // Returning true carries the visit on to the next subsample, which is how the count
            // reaches 8.
            return true;
        },
        at.Context());
    EXPECT_EQ(count, 8);
    // Each subsample already carries its share of the light, so the sum is that of a single point,
    // 1 / 10 squared.
    EXPECT_NEAR(sum, 0.01f, 1e-7f); // one point sample at distance 10
    // The container's own colour is the mean of its subsamples, an eighth of their sum. Its
    // illumination stays empty, so adding it to theirs would not count light twice.
    EXPECT_NEAR(container->GetColour(at.Context()).r, 0.01f / 8, 1e-7f);
    EXPECT_EQ(container->GetIllumination(at.Context()).unshadowed, Colour());

    // Facing away from every point of the light: all blocked, no ray.
    Lit away(light, {0, 0, -10}, {0, 0, -1});
    EXPECT_FALSE(away.generated);
    container = static_cast<const AreaLightSampleContainer*>(away.receiver->samples[0]);
    container->VisitSamples([](Sample& s, const SampleContext&) {
        EXPECT_TRUE(static_cast<Light::SampleBase&>(s).IsBlocked());
        return true;
    }, away.Context());
}

TEST(PointLight, AMovedSphereIsSampledWhereItIs)
{
    PointLight light(Message({1, 1, 1, 1}, 2.0f, 4));
    // Twelve numbers in rows of three, the last row being the position: the sphere's centre lies
    // at {3, 0, 10}, straight above the point used below.
    light.SetLocalTransform({0, 1, 0, -1, 0, 0, 0, 0, 1, 3, 0, 10}); // turned a quarter, then moved
    // Sampling uses the world transform, which has to be brought up to date after the local one is
    // set.
    light.UpdateWorldTransform(false);
    Lit at(light, {3, 0, 0}, {0, 0, 1});
    ASSERT_EQ(at.receiver->samples.size(), 1u);
    const auto* container = static_cast<const AreaLightSampleContainer*>(at.receiver->samples[0]);
    float sum = 0.0f;
    container->VisitSamples(
        [&](Sample& sample, const SampleContext& c) {
            const auto& s = static_cast<const Light::SampleBase&>(sample);
            const Vector3 d = s.GetDirection(c);
            // A sphere of radius 1 at distance 10 spans a half angle whose sine is 0.1, so even at
            // its rim the cosine is about 0.995.
            EXPECT_GT(d.z, 0.99f); // up towards the light
            EXPECT_FALSE(s.IsBlocked());
            sum += s.GetIllumination(c).unshadowed.r;
            return true;
        },
        at.Context());
    EXPECT_NEAR(sum, 0.01f, 1e-7f);
}

TEST(PointLight, AnEmptyContainerMakesNothing)
{
    const PointLight light(Message({1, 1, 1, 1}, 2.0f, 8));
    LightingPoint point({0, 0, -10});
    // Built directly with a count of 0, a case kept apart from GenerateLightSamples so that the
    // container's own handling shows.
    auto* const container = ConstructSample<AreaLightSampleContainer>(point.allocator, 0, light, Vector3{0, 0, 10});
    EXPECT_FALSE(container->Generate(point.context, point.lit));
    EXPECT_EQ(container->GetGeneratedCount(), 0);
    // Opaque black, with no division by the count of 0.
    EXPECT_EQ(container->GetColour(point.Context()), (Colour{0, 0, 0, 1}));
    EXPECT_EQ(point.services.singleCalls, 0);
    // The container came from the allocator, so no destructor at the end of the scope would return
    // its block.
    container->ReleaseTo(point.allocator);
    EXPECT_TRUE(point.allocator.live.empty()); // its own block was all it took
}

TEST(PointLight, AReleasedContainerGivesBackWhatItsShadowRaysLeft)
{
    const PointLight light(Message({1, 1, 1, 1}, 2.0f, 4));
    Lit at(light, {0, 0, -10});
    auto* const container = static_cast<AreaLightSampleContainer*>(at.receiver->samples.at(0));
    // A shadow ray that met a transparent surface leaves its sample there.
    container->VisitSamples(
        [&](Sample& sub, const SampleContext&) {
            *static_cast<Light::SampleBase&>(sub).GetShadowSampleSlot() =
                ConstructSample<DirectionSample>(at.allocator);
            // The planted sample comes from the allocator that the container is released to below,
            // so both blocks have to show up as returned there.
            return false;
        },
        at.Context());
    container->ReleaseTo(at.allocator);
    EXPECT_TRUE(at.allocator.live.empty());
}

TEST(PointLight, AreaSamplesNeverAskForMoreThanOneBlockHolds)
{
    // More than a block can hold once a subsample takes 14 bytes: 65535 / 14 is 4681.
    const PointLight light(Message({1, 1, 1, 1}, 2.0f, 5000));
    LightingPoint point({0, 0, -10});
    SampleAllocator blocks; // refuses blocks above 65535 bytes, as the tracing heaps do
    // From here on samples come from this allocator instead of the one in the point, so the
    // container goes back to it at the end.
    point.context.PushAllocator(&blocks);
    EXPECT_TRUE(light.GenerateLightSamples(*point.receiver));
    auto* const container = static_cast<AreaLightSampleContainer*>(point.receiver->samples.at(0));
    // Integer division: the count is cut to the whole subsamples that fit. At 64 bytes each, that
    // would be 1023.
    EXPECT_EQ(container->GetGeneratedCount(), 65535 / sizeof(PointLight::PointSample));
    container->ReleaseTo(blocks);
}

TEST(PointLight, AreaSampleCountsFollowThePathWeight)
{
    TraceContext context;
    const struct {
        std::uint32_t count;
        float weight;
        std::uint32_t expected;
    } cases[] = {{8, 1.0f, 8}, {8, 0.1f, 3}, {8, 0.0f, 1}, {8, 0.01f, 1}, {8, 10.0f, 8}, {8, -1.0f, 8}, {0, 1.0f, 0}};
    for (const auto& c : cases) {
        context.pathWeight = c.weight;
        EXPECT_EQ(AreaLightSampleCount(c.count, context), c.expected) << c.count << " at " << c.weight;
    }
    // Counts from the wire are clamped to what 16-bit sample counts hold.
    EXPECT_EQ(PointLight(Message({}, 2.0f, -1)).GetSampleCount(), 0u);
    EXPECT_EQ(PointLight(Message({}, 2.0f, 70000)).GetSampleCount(), 65535u);
}

TEST(PointLight, PhotonPowerAndRays)
{
    PassThroughAllocator photons;
    // A setting shared by all lights, needed before a ray is asked for since each ray carries a
    // photon sample. It is reset at the end because the allocator is a local of this test.
    SetPhotonSampleAllocator(&photons);
    PointLight light(Message({2, 2, 2, 1}));
    EXPECT_EQ(light.GetPhotonPower(), (Colour{0, 0, 0, 1}));
    light.SetPhotonCount(1000);
    // Each photon carries its share of the flux over pi: 4 pi x 2 / pi / 1000.
    EXPECT_FLOAT_EQ(light.GetPhotonPower().r, 0.008f);
    EXPECT_EQ(light.GetPhotonPower().a, 1.0f);
    // Without photons there is nothing to share the flux among, so the power is black instead of a
    // division by zero.
    light.SetPhotonCount(0);
    EXPECT_EQ(light.GetPhotonPower(), (Colour{0, 0, 0, 1}));

    // Photons leave the light's world position.
    light.SetLocalTransform({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7});
    light.UpdateWorldTransform(false);
    for (int i = 0; i < 20; ++i) {
        std::optional<PhotonRay> ray = light.GetPhotonRay();
        ASSERT_TRUE(ray);
        EXPECT_EQ(ray->origin, (Point{5, 6, 7}));
        EXPECT_NEAR(Length(ray->direction), 1.0f, 1e-5f);
        ASSERT_NE(ray->photon, nullptr);
        // The photon belongs to whoever took the ray, so each pass gives it back.
        ray->photon->ReleaseTo(photons);
    }

    PointLight oneSided(Message({1, 1, 1, 1}, Interface::RectangleSize{2, 2, 0}, 64, true));
    // A cosine emitter sends out pi times its intensity along the axis: 1 / 100 over pi each.
    oneSided.SetPhotonCount(100);
    EXPECT_FLOAT_EQ(oneSided.GetPhotonPower().r, 0.01f);
    for (int i = 0; i < 20; ++i) {
        std::optional<PhotonRay> ray = oneSided.GetPhotonRay();
        EXPECT_LE(ray->direction.z, 0.0f);
        // The rectangle is 2 wide and centred on the light, so origins lie within 1 of it.
        EXPECT_LE(std::fabs(ray->origin.x), 1.0f);
        ray->photon->ReleaseTo(photons);
    }
    SetPhotonSampleAllocator(nullptr);
}

TEST(PointLight, AProfileShapesTheLightAndItsPhotons)
{
    Interface::PointLight m = Message({1, 1, 1, 1});
    m.iesProfile = IESText({0, 45, 90}, {0}, {{1500, 1500, 1500}}, "\r\n", 1, "2 3 0"); // feet
    PointLight light(m);
    ASSERT_NE(light.GetIESFunction(), nullptr);
    // The message asked for no samples, so this count comes with the opening.
    EXPECT_EQ(light.GetSampleCount(), 64u); // the opening's rectangle replaces the shape
    EXPECT_TRUE(light.GetShape().HasArea());
    // The profile is dark above the horizon, and the point lies above the light.
    EXPECT_FALSE(light.GetShape().IlluminatesPoint({0, 0, 1}));

    light.SetPhotonCount(1);
    // The profile's flux over pi, 4 x its mean intensity over the sphere: half of it, at π.
    EXPECT_NEAR(light.GetPhotonPower().r, light.GetIESFunction()->GetTotalWeight() * 0.31830987f, 1e-5f);
    // Half the sphere at pi has a mean of pi / 2, and 4 times that is 2 pi, about 6.28.
    EXPECT_NEAR(light.GetPhotonPower().r, 2.0f * 3.1415927f, 4e-2f);
}

TEST(PointLight, UpdatesReportWhatChanged)
{
    const auto update = [](PointLight& light, const Interface::PointLight& m) {
        // The second light lives only as long as this call, so whatever the first keeps from it
        // must be taken over rather than referred to.
        PointLight incoming(m);
        return light.UpdateFromMessage(incoming).GetBits();
    };
    const Interface::PointLight base = Message({1, 1, 1, 1});
    PointLight light(base);
    EXPECT_EQ(update(light, base), 0);

    // Each message below starts as a copy of the one before and changes one thing, so the bits can
    // be traced to that field.
    Interface::PointLight oneSided = base;
    oneSided.oneSided = true;
    EXPECT_EQ(update(light, oneSided), 0x01);
    EXPECT_TRUE(light.IsOneSided());

    // Set on the light and not part of the message, so it has to survive the updates that follow.
    light.SetPhotonCount(10);
    Interface::PointLight brighter = oneSided;
    brighter.colour = {3, 3, 3, 1};
    EXPECT_EQ(update(light, brighter), 0x02);
    // One-sided: 3 (pi x 3 over pi) among 10.
    EXPECT_FLOAT_EQ(light.GetPhotonPower().r, 0.3f);

    Interface::PointLight noDiffuse = brighter;
    noDiffuse.lightFlags.diffuseEnabled = 0;
    EXPECT_EQ(update(light, noDiffuse), 0x02);
    EXPECT_FALSE(light.IsDiffuse());

    Interface::PointLight sphere = noDiffuse;
    sphere.shape.value = 2.0f;
    EXPECT_EQ(update(light, sphere), 0x01);
    EXPECT_TRUE(light.GetShape().HasArea());
    // The address tells an untouched shape from an equal one built anew, which a comparison of
    // values could not.
    const AreaLightImpl* const kept = &light.GetShape();
    EXPECT_EQ(update(light, sphere), 0); // the same shape stays
    EXPECT_EQ(&light.GetShape(), kept);

    Interface::PointLight ies = sphere;
    ies.iesProfile = IESText({0, 90}, {0}, {{100, 100}});
    EXPECT_EQ(update(light, ies) & 0x02, 0x02);
    const IESProfile::SphericalFunction* const function = light.GetIESFunction();
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(update(light, ies), 0);
    EXPECT_EQ(light.GetIESFunction(), function); // identical text: the same function
    // A message without a profile removes the function, and sending the profile again brings one
    // back.
    EXPECT_EQ(update(light, sphere) & 0x02, 0x02);
    EXPECT_EQ(light.GetIESFunction(), nullptr);
    EXPECT_EQ(update(light, ies) & 0x02, 0x02);
    EXPECT_NE(light.GetIESFunction(), nullptr);
}

} // namespace
