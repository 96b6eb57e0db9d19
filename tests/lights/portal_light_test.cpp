/*
 * Tests how a portal light passes the sky's light through an opening, as samples for a shading
 * point and as photons. The fixture puts a sky light and a portal into the process-wide scene,
 * whose update turns the portal's shape and transform into the opening that sampling reads. What
 * is drawn is then checked against closed formulas or a numeric integral over the opening. Samples
 * go back to the allocator they came from, and the scene is cleared before a test builds it again.
 */
#include "lights/PortalLight.h"
#include "lights/PortalLightSampleContainer.h"
#include "lights/SkyLight.h"

#include "LightDoubles.h"
#include "foundation/NearbyDirections.h"
#include "geometry/MeshFixtures.h"
#include "lights/PhotonSampleAllocator.h"
#include "maps/SkyMap.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace Orvex;

namespace {

// With these values the portal multiplies the sky's red by 0.5 x 3 = 1.5. The rectangle lies in
// the local plane z = 0 around the origin, and its room side is z < 0, where the tests put their
// shading points.
Interface::PortalLight PortalMessage(float width, float height, std::int32_t samples)
{
    Interface::PortalLight m;
    m.colour = {0.5f, 1.0f, 0.25f, 1.0f};
    m.intensity = 3.0f;
    m.shape.value = Interface::RectangleSize{width, height, 0.0f};
    m.shape.samples = samples;
    return m;
}

Interface::SkyLight SkyMessage()
{
    Interface::SkyLight m;
    m.sky.skyScale = 2.0f;
    m.sky.skyKind = 1;
    m.sky.skyColour = {0.2f, 0.3f, 0.4f, 1.0f};
    m.sky.skyCastShadows = 1;
    m.sky.skySamples = 8;
    return m;
}

// The portal's own colour and intensity on the sky's radiance.
float PortalScale(const PortalLight& portal, const Colour& sky)
{
    return sky.r * portal.GetIntensity() * portal.GetColour().r;
}

// A uniform scale, a turn about the x axis, then a shift that is not scaled. Points are row
// vectors: the first three rows are the images of the local axes, the fourth is the translation.
// The local z axis goes to (0, -sin, cos) times the scale, so an angle of 0.4 tilts the opening's
// normal to about (0, -0.39, 0.92).
Interface::Transform4x3 Placement(float scale, float angle, const Vector3& offset)
{
    const float c = std::cos(angle) * scale;
    const float s = std::sin(angle) * scale;
    Interface::Transform4x3 t;
    t.rows = {{{scale, 0, 0}, {0, c, s}, {0, -s, c}, {offset.x, offset.y, offset.z}}};
    return t;
}

// A daylight sky without a sun disc (a reference grid could miss it).
updateable_ptr<SkyMap, SceneNode> DaylightMap()
{
    Interface::Maps::Sky m;
    m.mapCommon.environmentMapping = 1;
    m.turbidity = 3.0f;
    m.sunAnglesGiven = true;
    m.sunZenith = 1.2f;
    m.sunDiscSize = 0.0f;
    m.colour = {0.5f, 0.5f, 0.5f, 1.0f};
    m.skyIntensity = 1.0f;
    m.sunIntensity = 1.0f;
    return MakeNode<SkyMap>(m);
}

// A sky light and a portal in the global scene; the opening is built by the scene's update.
class PortalScene : public ::testing::Test {
protected:
    // The order matters: the portal has its message and its transform before the update, which
    // derives the opening and its world area from both. Without a sky the portal is still built,
    // so a test can ask what it gives alone.
    void Build(const Interface::PortalLight& message, bool withSky = true,
               const Interface::Transform4x3& placement = {})
    {
        sky = MakeNode<SkyLight>(SkyMessage());
        sky->SetAddress(5);
        if (withSky)
            scene.SetParent(scene, *sky);
        portal = MakeNode<PortalLight>(message);
        portal->SetAddress(6);
        scene.SetParent(scene, *portal);
        portal->SetLocalTransform(placement);
        scene.Update();
    }
    // Runs even when a failed ASSERT leaves a test early. The scene outlives the fixture, and the
    // photon allocator may still point into a LightingPoint local to the test, so both are reset
    // here.
    void TearDown() override
    {
        scene.Clear();
        SetPhotonSampleAllocator(nullptr);
    }

    // The container the portal gives the point, or null.
    PortalLightSampleContainer* Generate(test::LightingPoint& point)
    {
        // A point serves many calls, so the last delivery is dropped first; otherwise the size
        // check below would count old containers. Clearing the list does not give samples back:
        // the caller releases the container.
        point.receiver->samples.clear();
        portal->GenerateLightSamples(*point.receiver);
        if (point.receiver->samples.empty())
            return nullptr;
        EXPECT_EQ(point.receiver->samples.size(), 1u);
        return dynamic_cast<PortalLightSampleContainer*>(point.receiver->samples.front());
    }

    test::FakeMaterialLayer layer;
    Scene& scene = GetGlobalScene();
    updateable_ptr<SkyLight, SceneNode> sky;
    updateable_ptr<PortalLight, SceneNode> portal;
};

// Checks the split between draws on the opening's area and draws from the sky, and that the area
// records come first. At full importance 8 samples become 4 and 4. A lower importance cuts both
// shares, but one sky draw is left even at importance 0, where the area share drops to none.
TEST_F(PortalScene, HalfTheSamplesAimAtTheOpening)
{
    struct Case {
        std::int32_t count;
        float importance;
        std::uint16_t area, sky;
    };
    // The last needs more records and sky draws than one allocator block holds.
    const Case cases[] = {{8, 1.0f, 4, 4}, {8, 0.1f, 1, 2}, {8, 0.0f, 0, 1}, {20000, 1.0f, 10000, 10000}};
    for (const Case& c : cases) {
        Build(PortalMessage(2.0f, 2.0f, c.count));
        test::LightingPoint point({0.2f, 0.1f, -1.0f});
        // The engine's own allocator, with its limit on block size.
        SampleAllocator engine;
        point.context.PushAllocator(&engine);
        point.context.pathWeight = c.importance;
        PortalLightSampleContainer* const container = Generate(point);
        ASSERT_NE(container, nullptr) << c.importance;
        EXPECT_EQ(container->GetGeneratedCount(), c.area + c.sky);
        EXPECT_EQ(container->GetAreaCount(), c.area);
        for (std::uint32_t i = 0; i < container->GetGeneratedCount(); ++i) {
            PortalLightSample& s = container->Entry(i);
            EXPECT_EQ(dynamic_cast<PortalAreaLightSample*>(&s) != nullptr, i < c.area);
            if (i < c.area) {
                // Aimed at a point of the opening (the square of side 2 about the origin),
                // which a ray from below meets. A point drawn on the border, or rounded a unit
                // past it, can miss by rounding: about one in twenty million draws.
                const Point& q = static_cast<PortalAreaLightSample&>(s).GetPoint();
                const float border = std::max(std::fabs(q.x), std::fabs(q.y));
                EXPECT_LE(border, 1.0f + 1e-6f);
                EXPECT_EQ(q.z, 0.0f);
                if (border < 1.0f - 1e-4f) {
                    const Vector3 d = s.GetDirection(point.Context());
                    EXPECT_GT(portal->DirectionPdf(point.lit.position, d), 0.0f);
                }
                EXPECT_TRUE(std::isfinite(s.GetDensity()));
            }
        }
        container->ReleaseTo(engine);
        scene.Clear();
    }
}

// Each row takes away one thing the portal needs, and samples must fail in all of them. Photons
// depend on the opening alone: they do not ask where the shading point is, and a sample count of 0
// does not stop them. The last three rows leave no usable opening and so give no photon.
TEST_F(PortalScene, NoSamplesWithoutSkyOpeningOrRoomSide)
{
    struct Case {
        const char* what;
        Interface::PortalLight message;
        bool withSky;
        Point at;
        bool photons;
    };
    Interface::PortalLight sphere = PortalMessage(2.0f, 2.0f, 8);
    sphere.shape.value = 3.0f;
    Interface::PortalLight unoriented = PortalMessage(2.0f, 2.0f, 8);
    // The triangle has an area, but without normals nothing tells its room side from its sky side.
    Interface::Mesh body;
    body.points = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    body.faces = {{0, 1, 2}};
    body.textureChannels.clear();
    body.textureFaces.clear();
    unoriented.shape.value = body;
    const Case cases[] = {
        {"no sky light", PortalMessage(2.0f, 2.0f, 8), false, {0, 0, -1}, true},
        {"in the opening's plane", PortalMessage(2.0f, 2.0f, 8), true, {0.5f, 0.5f, 0.0f}, true},
        {"on the sky side", PortalMessage(2.0f, 2.0f, 8), true, {0, 0, 1}, true},
        {"no samples", PortalMessage(2.0f, 2.0f, 0), true, {0, 0, -1}, true},
        {"no area", PortalMessage(0.0f, 2.0f, 8), true, {0, 0, -1}, false},
        {"a shape with no opening", sphere, true, {0, 0, -1}, false},
        {"a mesh without normals", unoriented, true, {0, 0, -1}, false},
    };
    for (const Case& c : cases) {
        Build(c.message, c.withSky);
        test::LightingPoint point(c.at);
        EXPECT_FALSE(portal->GenerateLightSamples(*point.receiver)) << c.what;
        EXPECT_TRUE(point.receiver->samples.empty()) << c.what;
        SetPhotonSampleAllocator(&point.allocator);
        portal->SetPhotonCount(4);
        const std::optional<PhotonRay> photon = portal->GetPhotonRay();
        EXPECT_EQ(photon.has_value(), c.photons) << c.what;
        if (photon) {
            // Without a sky the photon carries nothing.
            EXPECT_EQ(photon->photon->GetColour({}).r == 0.0f, !c.withSky) << c.what;
            photon->photon->ReleaseTo(point.allocator);
        }
        SetPhotonSampleAllocator(nullptr);
        scene.Clear();
    }
}

// Per steradian and per unit of world area, whatever the portal's scale.
TEST_F(PortalScene, DirectionDensityIsThatOfWorldArea)
{
    struct Case {
        float side, scale;
        Vector3 d;
        float pdf;
    };
    // From (0, 0, -1) the direction (0, 0.5, 1) meets the plane at (0, 0.5, 0): d2 is 1.25, the
    // cosine is 1 / sqrt(1.25) and the area is 4, which gives about 0.349.
    const float slanted = 1.25f * std::sqrt(1.25f) / 4.0f; // d2 / (area x cos) at (0, 0.5, 0)
    // The paired rows share a world area of 4: side 2 at scale 1, or side 1 at scale 2, which
    // multiplies the area by 4. The direction (0, 0.9, 0.1) reaches the plane at y = 9, far past
    // the edge at 1.
    const Case cases[] = {
        {2.0f, 1.0f, {0, 0, 1}, 0.25f},      // 1 / (4 x 1)
        {1.0f, 2.0f, {0, 0, 1}, 0.25f},      // the same opening, scaled
        {2.0f, 1.0f, {0, 0.5f, 1}, slanted}, //
        {1.0f, 2.0f, {0, 0.5f, 1}, slanted}, //
        {2.0f, 1.0f, {1, 0, 0}, 0.0f},       // along the plane
        {2.0f, 1.0f, {0, 0.9f, 0.1f}, 0.0f}, // beside it
        {2.0f, 1.0f, {0, 0, -1}, 0.0f},      // away from it
    };
    for (const Case& c : cases) {
        Build(PortalMessage(c.side, c.side, 8), true, Placement(c.scale, 0.0f, {}));
        EXPECT_NEAR(portal->DirectionPdf({0, 0, -1}, Normalise(c.d)), c.pdf, 1e-5f)
            << c.scale << ": " << c.d.x << " " << c.d.y << " " << c.d.z;
        scene.Clear();
    }
}

// Sky directions that miss the opening give nothing and need no shadow ray; those through it
// are weighted with the opening's density.
TEST_F(PortalScene, SkyDirectionsCountOnlyThroughTheOpening)
{
    // The point is half a unit below a unit square, so about 55 percent of cosine-weighted
    // directions pass through it. With 32 sky draws out of 64 both outcomes turn up in practice,
    // which the two counters at the end rely on.
    Build(PortalMessage(1.0f, 1.0f, 64));
    test::LightingPoint point({0, 0, -0.5f});
    PortalLightSampleContainer* const container = Generate(point);
    ASSERT_NE(container, nullptr);
    int through = 0;
    int missed = 0;
    for (std::uint32_t i = container->GetAreaCount(); i < container->GetGeneratedCount(); ++i) {
        PortalLightSample& s = container->Entry(i);
        const Vector3 d = s.GetDirection(point.Context());
        const float pP = portal->DirectionPdf(point.lit.position, d);
        const float pS = d.z * 0.31830987f;
        const LightIllumination l = s.GetIllumination(point.Context());
        if (pP == 0.0f) {
            ++missed;
            // A finite radiance over an infinite density is 0, so a miss stays in the count of
            // draws yet adds nothing, and no NaN arises.
            EXPECT_TRUE(std::isinf(s.GetDensity()));
            EXPECT_EQ(l.unshadowed.r, 0.0f);
            EXPECT_EQ(s.GetShadowSample(), nullptr);
        } else {
            ++through;
            // One density for the mixture of 32 area and 32 sky draws, whichever of them made the
            // direction. Straight up, the area part d2 / (area x cos) is 0.25 and the sky part cos
            // / pi is 0.318, so the mixture gives about 0.284.
            EXPECT_NEAR(s.GetDensity(), (32.0f * pP + 32.0f * pS) / 64.0f, 1e-3f * s.GetDensity());
            EXPECT_GT(l.shadowed.r, 0.0f);
        }
    }
    EXPECT_GT(through, 0);
    EXPECT_GT(missed, 0);
    container->ReleaseTo(point.allocator);
    EXPECT_TRUE(point.allocator.live.empty());
}

// What the portal delivers through its opening, summed over many shading points, against the
// sky's radiance integrated over the opening's solid angle.
TEST_F(PortalScene, DeliversTheSkyThroughTheOpening)
{
    const auto skyMap = DaylightMap();
    // The sky draws follow the cosine in the first pass and the map's distribution in the second.
    // Either way the mean must match the integral, since each sample is divided by the density it
    // was drawn with.
    for (const bool withSampler : {false, true}) {
        // Turned away from straight up and scaled, so that world area and normals matter.
        Build(PortalMessage(1.0f, 1.5f, 8), true, Placement(1.5f, 0.4f, {0.2f, 0.0f, 1.0f}));
        if (withSampler) {
            sky->SetMap(0, {skyMap.Get(), 1.0f});
            sky->RefreshSampler();
            ASSERT_TRUE(sky->GetSampler());
        }
        const Point at{0.1f, -0.2f, -0.8f};
        // The reference: a fine grid over the opening in world space.
        const Matrix3x4& toWorld = portal->GetWorldTransform().forward;
        const Normal n = Normalise(TransformDirection(toWorld, {0, 0, 1}));
        const int steps = 200;
        // The world area is 1 x 1.5, scaled by 1.5 along both sides: 3.375. Each of the 40000
        // cells gets an equal part, about 8.4e-5.
        const float cell = portal->GetOpeningArea() / (steps * steps);
        double expected = 0.0;
        for (int a = 0; a < steps; ++a) {
            for (int b = 0; b < steps; ++b) {
                const Point local{((a + 0.5f) / steps - 0.5f) * 1.0f, ((b + 0.5f) / steps - 0.5f) * 1.5f, 0.0f};
                const Vector3 v = TransformPoint(toWorld, local) - at;
                const float d2 = Dot(v, v);
                const Vector3 w = v / std::sqrt(d2);
                // The cell's solid angle is its area x cos / d2, with the cosine taken at the
                // opening. The cosine at the shading point is in neither sum, so the two can be
                // compared directly.
                expected += PortalScale(*portal, sky->GetRadiance(w)) * cell * std::fabs(Dot(w, n)) / d2;
            }
        }
        test::LightingPoint point(at);
        double delivered = 0.0;
        const int points = 3000;
        for (int k = 0; k < points; ++k) {
            PortalLightSampleContainer* const container = Generate(point);
            ASSERT_NE(container, nullptr);
            container->VisitSamples(
                [&](Sample& s, const SampleContext& context) {
                    delivered += static_cast<Light::SampleBase&>(s).GetIllumination(context).shadowed.r;
                    return true;
                },
                point.Context());
            container->ReleaseTo(point.allocator);
        }
        delivered /= points;
        EXPECT_NEAR(delivered, expected, 0.03 * expected) << (withSampler ? "map" : "cosine");
        scene.Clear();
    }
}

// A photon starts one scene diagonal behind the opening, against its direction, so a step forward
// by that length must land on the 2 x 1 rectangle: |x| up to 1 and |y| up to 0.5. The allocator is
// set first because each ray carries a record, released at the end of its pass.
TEST_F(PortalScene, PhotonsComeFromOutsideThroughTheOpening)
{
    Build(PortalMessage(2.0f, 1.0f, 8));
    test::LightingPoint point({0, 0, -1});
    SetPhotonSampleAllocator(&point.allocator);
    portal->SetPhotonCount(10);
    const BoundingBox& bounds = scene.GetBounds();
    const float diagonal = Length(bounds.max - bounds.min);
    for (int k = 0; k < 20; ++k) {
        const std::optional<PhotonRay> ray = portal->GetPhotonRay();
        ASSERT_TRUE(ray);
        const Vector3 d = Normalise(ray->direction);
        EXPECT_LT(d.z, 0.0f); // into the room
        const Point at = ray->origin + diagonal * d;
        EXPECT_NEAR(at.z, 0.0f, 1e-4f);
        EXPECT_LE(std::fabs(at.x), 1.0f + 1e-4f);
        EXPECT_LE(std::fabs(at.y), 0.5f + 1e-4f);
        EXPECT_FLOAT_EQ(ray->minDistanceSquared, diagonal * diagonal);
        EXPECT_EQ(ray->flag, 0);
        EXPECT_EQ(ray->originObject, static_cast<const Intersectable*>(portal->GetOpening()));
        // Without a distribution: cosine-weighted about the opening, the weight its area.
        const auto& photon = dynamic_cast<const PortalLight::PhotonSample&>(*ray->photon);
        EXPECT_FLOAT_EQ(photon.GetWeight(), 2.0f);
        const Colour power = photon.GetColour({});
        // The constant red of 0.4 is shared by 10 photons, then multiplied by the intensity 3 and
        // the weight 2, which makes 0.24.
        EXPECT_FLOAT_EQ(power.r, sky->GetRadiance(photon.GetDirection()).r / 10.0f * 3.0f * 2.0f);
        ray->photon->ReleaseTo(point.allocator);
    }
}

// Drawn from the sky's distribution, a photon is weighted by the cosine into the room over its
// density.
TEST_F(PortalScene, PhotonsFollowTheSkysDistribution)
{
    Build(PortalMessage(2.0f, 1.0f, 8));
    const auto map = DaylightMap();
    sky->SetMap(0, {map.Get(), 1.0f});
    sky->RefreshSampler();
    const std::shared_ptr<const EnvironmentMapSampler> sampler = sky->GetSampler();
    ASSERT_TRUE(sampler);
    test::LightingPoint point({0, 0, -1});
    SetPhotonSampleAllocator(&point.allocator);
    int intoRoom = 0;
    for (int k = 0; k < 50; ++k) {
        const std::optional<PhotonRay> ray = portal->GetPhotonRay();
        ASSERT_TRUE(ray);
        const auto& photon = dynamic_cast<const PortalLight::PhotonSample&>(*ray->photon);
        const Vector3& toSky = photon.GetDirection();
        EXPECT_NEAR(Dot(Normalise(ray->direction), toSky), -1.0f, 1e-5f);
        // A direction drawn from below the opening's plane has a negative cosine; the clamp gives
        // it the weight 0.
        const float cosine = std::max(toSky.z, 0.0f);
        const auto expectedAt = [&](const Vector3& d) {
            // Were the density the cosine's own, cos / pi, the fraction would be 1 and the weight
            // the area of 2, as in the test without a distribution.
            return cosine / (sampler->DirectionPdf(d) * std::numbers::pi_v<float>) * 2.0f;
        };
        const bool weighted = test::HoldsAround(toSky, [&](const Vector3& d) {
            return std::fabs(photon.GetWeight() - expectedAt(d)) <= 1e-3f * expectedAt(d) + 1e-6f;
        });
        EXPECT_TRUE(weighted) << photon.GetWeight() << " against " << expectedAt(toSky);
        intoRoom += cosine > 0.0f ? 1 : 0;
        ray->photon->ReleaseTo(point.allocator);
    }
    EXPECT_GT(intoRoom, 0);
}

// Sizes and placements a peer may send: whatever the portal gives is finite, or nothing.
TEST_F(PortalScene, MalformedOpeningsGiveFiniteLightOrNone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Interface::Transform4x3 flat;
    // The zero third row collapses the z axis, so this matrix has no inverse, although the
    // opening's area in the x-y plane is kept.
    flat.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}}};
    struct Case {
        const char* what;
        float width, height;
        Interface::Transform4x3 placement;
    };
    // The negative sides multiply to a positive 4, which a check of the product alone would
    // accept. The huge ones overflow: 1e30 x 1e30 is beyond the float maximum of about 3.4e38.
    const Case cases[] = {
        {"not a number", nan, 2.0f, {}}, {"infinite", inf, 2.0f, {}}, {"negative", -2.0f, -2.0f, {}},
        {"huge", 1e30f, 1e30f, {}},      {"flattened", 2.0f, 2.0f, flat},
    };
    for (const Case& c : cases) {
        Build(PortalMessage(c.width, c.height, 8), true, c.placement);
        test::LightingPoint point({0.1f, 0.1f, -1.0f});
        if (PortalLightSampleContainer* const container = Generate(point)) {
            for (std::uint32_t i = 0; i < container->GetGeneratedCount(); ++i) {
                const LightIllumination l = container->Entry(i).GetIllumination(point.Context());
                EXPECT_TRUE(std::isfinite(l.shadowed.r) && std::isfinite(l.unshadowed.r)) << c.what << " " << i;
            }
            container->ReleaseTo(point.allocator);
        }
        SetPhotonSampleAllocator(&point.allocator);
        portal->SetPhotonCount(4);
        if (const std::optional<PhotonRay> ray = portal->GetPhotonRay()) {
            // One check for three components: an infinity or NaN in any of them leaves the sum
            // infinite or NaN, even when opposite infinities meet.
            EXPECT_TRUE(std::isfinite(ray->origin.x + ray->origin.y + ray->origin.z)) << c.what;
            EXPECT_TRUE(std::isfinite(ray->direction.x + ray->direction.y + ray->direction.z)) << c.what;
            EXPECT_TRUE(std::isfinite(ray->photon->GetColour({}).r)) << c.what;
            ray->photon->ReleaseTo(point.allocator);
        }
        SetPhotonSampleAllocator(nullptr);
        scene.Clear();
    }
}

TEST_F(PortalScene, MessageUpdatesReportWhatTheyChange)
{
    struct Case {
        const char* what;
        void (*change)(Interface::PortalLight&);
        SceneChangeInvalidation bits;
        bool rebuilds;
    };
    using enum SceneChangeInvalidation::Bits;
    // The last column tells whether the opening's area must change. A new size does that, from 2 x
    // 2 = 4 to 4 x 2 = 8. A new sample count reports the same bit but leaves the opening as it
    // was.
    const Case cases[] = {
        {"nothing", [](Interface::PortalLight&) {}, {}, false},
        {"intensity", [](Interface::PortalLight& m) { m.intensity = 1.0f; }, LightingChanged, false},
        {"colour", [](Interface::PortalLight& m) { m.colour = {1, 1, 1, 1}; }, LightingChanged, false},
        {"size", [](Interface::PortalLight& m) { m.shape.value = Interface::RectangleSize{4, 2, 0}; }, SceneChanged,
         true},
        {"samples", [](Interface::PortalLight& m) { m.shape.samples = 16; }, SceneChanged, false},
    };
    for (const Case& c : cases) {
        Build(PortalMessage(2.0f, 2.0f, 8));
        Interface::PortalLight changed = PortalMessage(2.0f, 2.0f, 8);
        c.change(changed);
        auto incoming = MakeNode<PortalLight>(changed);
        EXPECT_EQ(portal->UpdateFromMessage(*incoming), c.bits) << c.what;
        scene.Update();
        EXPECT_FLOAT_EQ(portal->GetOpeningArea(), c.rebuilds ? 8.0f : 4.0f) << c.what;
        scene.Clear();
    }
    // A mesh opening looks into the room along its first normal.
    Interface::PortalLight mesh = PortalMessage(1, 1, 8);
    // A right triangle with legs of 1, so its area is 0.5. The normal points to +z, which puts the
    // room above the plane here, opposite to the rectangles, hence the shading point at z = 1.
    Interface::Mesh body;
    body.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    body.normals = {{0, 0, 1}};
    body.faces = {{0, 1, 2}};
    body.normalFaces = {{0, 0, 0}};
    body.textureChannels.clear();
    body.textureFaces.clear();
    mesh.shape.value = body;
    Build(mesh);
    EXPECT_EQ(portal->GetEmissionDirection(), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(portal->GetOpeningArea(), 0.5f);
    test::LightingPoint above({0.2f, 0.2f, 1.0f});
    EXPECT_NE(Generate(above), nullptr);
}

} // namespace
