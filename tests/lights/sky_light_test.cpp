/*
 * Tests the sky light: the radiance it returns for a direction, how it splits its samples among
 * strategies, and the density and light of each sample. A shading point asks the light for samples
 * and receives one container with a record for each draw. Draws come from an installed visibility
 * sampler, from the environment map's distribution or from the cosine about the normal, and a
 * record's density is that of the mixture. The visibility maker, the published reflection map and
 * the specular option are process-wide state, so scopes and the order of the tests matter.
 */
#include "lights/SkyDirectionPacking.h"
#include "lights/SkyLight.h"
#include "lights/SkyLightSampleContainer.h"
#include "lights/SkyVisibilitySampling.h"

#include "EnvironmentMapDoubles.h"
#include "LightDoubles.h"
#include "foundation/GlobalOptions.h"
#include "maps/SkyMap.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Orvex;
using testing_support::MakeFunctionMap;

namespace {

// Without a map the sky is the constant colour times the scale: 0.4, 0.6, 0.8. The alpha of 0.5 is
// not scaled.
Interface::SkyLight Message(std::int32_t samples, bool visibility = false, bool shadows = true)
{
    Interface::SkyLight m;
    m.sky.skyScale = 2.0f;
    m.sky.skyKind = 1;
    m.sky.skyColour = {0.2f, 0.3f, 0.4f, 0.5f};
    m.sky.skyCastShadows = shadows ? 1 : 0;
    m.sky.skySamples = samples;
    m.sky.skySampleSplit = visibility ? 1 : 0;
    return m;
}

// Gives fixed directions in turn, with a fixed density; counts its uses.
struct FixedVisibility final : SkyVisibilitySampler {
    // Takes the directions in a ring: draw k gets entry k modulo the list's length. The list must
    // not be empty, or the modulo divides by zero.
    void GenerateSamples(std::uint32_t n, SampleReceiver& receiver) override
    {
        for (std::uint32_t k = 0; k < n; ++k)
            receiver.Receive(directions[k % directions.size()], Pdf(directions[k % directions.size()]));
    }
    // Steep directions, up or down, get the fixed density and those near the horizon get 0, so a
    // direction can be delivered that has no density.
    float Pdf(const Vector3& d) const override { return d.z < -0.5f || d.z > 0.5f ? pdf : 0.0f; }

    // Static because the maker is a plain function that creates a new sampler on each call and has
    // no state of its own to pass on.
    static inline std::vector<Vector3> directions;
    static inline float pdf = 0.25f;
};

std::unique_ptr<SkyVisibilitySampler> MakeFixedVisibility(TraceContext&, const Normal&)
{
    return std::make_unique<FixedVisibility>();
}

// Installs the fake for one scope. The destructor takes it out even when a test is left early, so
// the next test does not inherit it.
struct VisibilityInstalled {
    explicit VisibilityInstalled(std::vector<Vector3> directions)
    {
        FixedVisibility::directions = std::move(directions);
        InstallSkyVisibilitySamplerMaker(&MakeFixedVisibility);
    }
    ~VisibilityInstalled() { InstallSkyVisibilitySamplerMaker(nullptr); }
};

// Needs a fresh point: the list is not cleared, so a second call on the same point fails the size
// check. A missing container or one of another type ends in an exception, from at or from the
// cast.
SkyLightSampleContainer& Generate(const SkyLight& sky, test::LightingPoint& point)
{
    sky.GenerateLightSamples(*point.receiver);
    EXPECT_EQ(point.receiver->samples.size(), 1u);
    return dynamic_cast<SkyLightSampleContainer&>(*point.receiver->samples.at(0));
}

// A light whose environment is a procedural sky, so that it has a distribution.
auto SkyWithSampler(std::int32_t samples, bool visibility = false)
{
    auto sky = MakeNode<SkyLight>(Message(samples, visibility));
    Interface::Maps::Sky m;
    m.mapCommon.environmentMapping = 1;
    m.turbidity = 3.0f;
    m.sunAnglesGiven = true;
    m.sunZenith = 0.5f;
    m.sunDiscSize = 0.01f;
    m.colour = {0.5f, 0.5f, 0.5f, 1.0f};
    m.skyIntensity = 1.0f;
    m.sunIntensity = 1.0f;
    // Static, so the one map outlives the lights that are given its bare pointer.
    static const auto map = MakeNode<SkyMap>(m);
    sky->SetMap(0, {map.Get(), 1.0f});
    sky->RefreshSampler();
    EXPECT_TRUE(sky->GetSampler());
    return sky;
}

// A cosine sample's density is its drawn direction's cosine over pi. The stored direction has
// x and y cut to steps of 2 / 32767, which moves the recovered z by about (|x| + |y|) x step / z,
// with room for the float rounding of the draw and of the unpacking.
void ExpectCosineDensity(const SkyLightSample& s)
{
    const Vector3 d = s.GetUnpackedDirection();
    // A direction at the horizon would divide by 0 below, and one under it would make the margin
    // negative. A failure leaves only this helper, not the calling test.
    ASSERT_GT(d.z, 0.0f);
    // For d = (0.6, 0, 0.8) the margin on z is 2 x 0.6 x 6.1e-5 / 0.8, about 9.2e-5, which makes
    // about 3e-5 on the density.
    const float zError = 2.0f * (std::fabs(d.x) + std::fabs(d.y)) * (2.0f / 32767.0f) / d.z;
    EXPECT_NEAR(s.GetPdf(), d.z * 0.31830987f, zError * 0.31830987f + 1e-6f);
}

}  // namespace

TEST(SkyDirectionPacking, RoundTripsSignAndInvalidDirections)
{
    for (const Vector3& d : {Vector3{0, 0, 1}, Vector3{0, 0, -1}, Vector3{0.6f, -0.8f, 0.0f},
                             Vector3{0.3f, 0.4f, -0.866f}, Vector3{-2.0f, 1.0f, 3.0f}}) {
        const Vector3 u = UnpackDirection(PackDirection(d));
        const Vector3 n = Normalise(d);
        EXPECT_NEAR(u.x, n.x, 2e-4f);
        EXPECT_NEAR(u.y, n.y, 2e-4f);
        // Near the horizon a small loss in x and y is a large one in z. For (0.6, -0.8, 0) a full
        // step of 6.1e-5 lost in both leaves z squared at about 1.7e-4, so z comes back near 0.013
        // instead of 0.
        EXPECT_NEAR(u.z, n.z, 2e-2f);  // z comes back from the unit length
        EXPECT_EQ(std::signbit(u.z), !(n.z > 0.0f));
    }
    // z = 0 has no sign bit: it comes back as -0.
    EXPECT_TRUE(std::signbit(UnpackDirection(PackDirection({1.0f, 0.0f, 0.0f})).z));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(PackDirection({nan, 0.0f, 1.0f}), PackDirection({0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PackDirection({0.0f, 0.0f, 0.0f}), PackDirection({0.0f, 0.0f, 1.0f}));
}

TEST(SkyLight, RadianceByMappingMode)
{
    struct Case {
        std::int32_t mode;
        Vector3 d;
        float u, v;
    };
    // The map returns its own coordinates as red and green, so the radiance divided by the scale
    // of 2 shows where a direction landed. In mode 1, (1, 0, 0) lands at u = 0.75, v = 0.5 and
    // gives 1.5 and 1. Mode 7 gives the corner (0, 0).
    const Case cases[] = {
        {1, {0, 0, 1}, 1.0f, 1.0f},      {1, {0, 0, -1}, 1.0f, 0.0f},  {1, {1, 0, 0}, 0.75f, 0.5f},
        {1, {0, -1, 0}, 0.5f, 0.5f},     {2, {0, 0, 1}, 1.0f, 1.0f},   {2, {0, 0, -1}, 1.0f, 0.0f},
        {2, {1, 0, 0}, 0.75f, 0.5f},     {2, {0, -1, 1}, 0.5f, 0.75f}, {3, {0, 0, 1}, 0.5f, 0.5f},
        {3, {0, 0, -1}, 0.0f, 0.5f},     {3, {1, 0, 0}, 0.5f, 0.75f},  {3, {0, -1, 0}, 0.75f, 0.5f},
        {7, {0, -1, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const auto map = MakeFunctionMap(
            8, 4, [](const TextureCoordinate& t) { return Colour(t.u, t.v, 0.0f, 0.5f); }, c.mode);
        auto sky = MakeNode<SkyLight>(Message(8));
        sky->SetMap(0, {map.Get(), 1.0f});
        const Colour l = sky->GetRadiance(c.d * 3.0f);
        EXPECT_NEAR(l.r, 2.0f * c.u, 1e-5f) << c.mode << " " << c.d.x << c.d.y << c.d.z;
        EXPECT_NEAR(l.g, 2.0f * c.v, 1e-5f) << c.mode << " " << c.d.x << c.d.y << c.d.z;
        EXPECT_EQ(l.a, 0.5f);
    }
    // Half the map, half the constant colour; no map or an amount of 0: the constant colour.
    const auto map = MakeFunctionMap(8, 4, [](const TextureCoordinate&) { return Colour(1.0f, 1.0f, 1.0f, 1.0f); });
    auto sky = MakeNode<SkyLight>(Message(8));
    const Colour constant = sky->GetRadiance({0, 0, 1});
    EXPECT_FLOAT_EQ(constant.r, 0.4f);
    EXPECT_FLOAT_EQ(constant.b, 0.8f);
    EXPECT_FLOAT_EQ(constant.a, 0.5f);
    sky->SetMap(0, {map.Get(), 0.0f});
    EXPECT_FLOAT_EQ(sky->GetRadiance({0, 0, 1}).g, 0.6f);
    sky->SetMap(0, {map.Get(), 0.5f});
    // The mix comes before the scale: half of the map's 1 is 0.5, half of the constant 0.2 is 0.1,
    // and twice the sum is 1.2.
    EXPECT_FLOAT_EQ(sky->GetRadiance({0, 0, 1}).r, 2.0f * (0.5f + 0.1f));
}

TEST(SkyLight, SampleCountsAndStrategySplit)
{
    struct Case {
        std::int32_t count;
        bool sampler;
        bool visibility;
        float importance;
        std::uint32_t n, nV, nE;
    };
    // The last three columns are the total, the visibility draws and the draws from the map's
    // distribution; what remains are cosine draws. With visibility on, 8 become 7 plus one other.
    // A count of 6 becomes 8 with a distribution, 0 and -3 become 1, and large counts stop at
    // 65535. Importance scales the total: 8 x 0.3 = 2.4 gives 2, while 0.1 still leaves 1.
    const Case cases[] = {
        {8, true, true, 1.0f, 8, 7, 1},       {6, true, false, 1.0f, 8, 0, 8},
        {8, false, false, 0.1f, 1, 0, 0},     {8, false, false, 0.3f, 2, 0, 0},
        {8, false, true, 1.0f, 8, 7, 0},      {0, true, false, 1.0f, 1, 0, 1},
        {-3, false, false, 1.0f, 1, 0, 0},    {0x7fffffff, true, false, 1.0f, 65535, 0, 65535},
        {100000, false, false, 1.0f, 65535, 0, 0},
    };
    const VisibilityInstalled visibility({{0, 0, 1}});
    for (const Case& c : cases) {
        auto sky = c.sampler ? SkyWithSampler(c.count, c.visibility) : MakeNode<SkyLight>(Message(c.count, c.visibility));
        test::LightingPoint point({0, 0, 0});
        point.context.pathWeight = c.importance;
        EXPECT_EQ(sky->GetSampleCount(point.context), c.n) << c.count;
        if (c.n > 64)
            continue;
        SkyLightSampleContainer& container = Generate(*sky, point);
        EXPECT_EQ(container.GetGeneratedCount(), c.n);
        EXPECT_EQ(container.GetVisibilityCount(), c.nV) << c.count;
        EXPECT_EQ(container.GetMapCount(), c.nE) << c.count;
    }
}

TEST(SkyLight, CosineSamplesCarryTheirShareOfTheSky)
{
    auto sky = MakeNode<SkyLight>(Message(8));
    test::LightingPoint point({0, 0, 0});
    SkyLightSampleContainer& container = Generate(*sky, point);
    ASSERT_EQ(container.GetGeneratedCount(), 8u);
    const Colour c = sky->GetRadiance({0, 0, 1});
    for (std::uint32_t i = 0; i < 8; ++i) {
        const SkyLightSample& s = container.Entry(i);
        ExpectCosineDensity(s);
        const LightIllumination l = s.GetIllumination(point.Context());
        // Each of the 8 draws carries an eighth of radiance / density. Straight up the density is
        // 0.318, so red gives 0.125 x 0.4 / 0.318, about 0.157. Alpha is passed on undivided.
        EXPECT_FLOAT_EQ(l.unshadowed.r, 0.125f * c.r / s.GetPdf());
        EXPECT_FLOAT_EQ(l.shadowed.g, 0.125f * c.g / s.GetPdf());  // nothing in the way
        EXPECT_EQ(l.unshadowed.a, c.a);
    }
}

// Directions below the horizon are blocked; an occluder blocks what it hides; without
// shadows both keep their colour. The marks land in the container's own samples.
TEST(SkyLight, BlockedDirectionsWithAndWithoutShadows)
{
    // The order fixes the records: 0 is below the horizon, 1 straight up, 2 on the horizon, and
    // the ring starts again at 3.
    const VisibilityInstalled visibility({{0, 0, -1}, {0, 0, 1}, {1, 0, 0}});
    for (const bool shadows : {true, false}) {
        auto sky = MakeNode<SkyLight>(Message(8, true, shadows));
        test::LightingPoint point({0, 0, 0});
        test::FakeMaterial opaque{true};
        point.services.fake.AddPlane(5.0f, &opaque);
        // The marks are read directly after this call, so the shadow rays are traced by the time
        // it returns. The marks are set with shadows off too; the flag shows in the illumination.
        SkyLightSampleContainer& container = Generate(*sky, point);
        ASSERT_EQ(container.GetVisibilityCount(), 7u);
        const SkyLightSample& below = container.Entry(0);
        const SkyLightSample& above = container.Entry(1);
        const SkyLightSample& horizon = container.Entry(2);
        EXPECT_TRUE(below.IsBlocked());
        EXPECT_TRUE(above.IsBlocked());  // the plane at z = 5
        // Mixture of seven visibility draws and one cosine draw, computed directly.
        EXPECT_FLOAT_EQ(below.GetPdf(), 7.0f * 0.25f / 8.0f);
        // Straight up the cosine draw adds 1 / pi, which makes about 0.2585. Below the horizon it
        // adds nothing, which leaves 1.75 / 8 = 0.21875.
        EXPECT_NEAR(above.GetPdf(), (7.0f * 0.25f + 0.31830987f) / 8.0f, 1e-6f);
        // Neither strategy makes the horizon direction: density 0, no contribution, no NaN.
        EXPECT_EQ(horizon.GetPdf(), 0.0f);
        const LightIllumination h = horizon.GetIllumination(point.Context());
        EXPECT_EQ(h.unshadowed.r, 0.0f);
        EXPECT_EQ(h.shadowed.r, 0.0f);
        for (const SkyLightSample* s : {&below, &above}) {
            const LightIllumination l = s->GetIllumination(point.Context());
            EXPECT_GT(l.unshadowed.r, 0.0f);
            EXPECT_EQ(l.shadowed.r, shadows ? 0.0f : l.unshadowed.r);
        }
    }
}

// A map with nothing bright in it gives no distribution: the light that had one drops it and
// goes on with cosine samples of the map's black.
TEST(SkyLight, AllBlackMapLeavesNoSampler)
{
    Interface::Maps::Sky m;
    m.mapCommon.environmentMapping = 1;
    m.turbidity = 3.0f;
    m.sunAnglesGiven = true;
    m.sunZenith = 2.0f;  // below the horizon: neither sky nor ground is lit
    m.colour = {0.5f, 0.5f, 0.5f, 1.0f};
    m.skyIntensity = 1.0f;
    m.sunIntensity = 1.0f;
    const auto black = MakeNode<SkyMap>(m);
    // Starts with a distribution, so the refresh has to take one away and not merely fail to make
    // one.
    auto sky = SkyWithSampler(8);
    sky->SetMap(0, {black.Get(), 1.0f});
    sky->RefreshSampler();
    EXPECT_FALSE(sky->GetSampler());
    test::LightingPoint point({0, 0, 0});
    SkyLightSampleContainer& container = Generate(*sky, point);
    ASSERT_EQ(container.GetGeneratedCount(), 8u);
    EXPECT_EQ(container.GetMapCount(), 0u);
    for (std::uint32_t i = 0; i < 8; ++i) {
        const SkyLightSample& s = container.Entry(i);
        ExpectCosineDensity(s);
        EXPECT_EQ(s.GetIllumination(point.Context()).unshadowed.r, 0.0f);
    }
}

TEST(SkyLight, MessageUpdatesReportWhatTheyChange)
{
    struct Case {
        const char* what;
        void (*change)(Interface::SkyLight&);
        SceneChangeInvalidation bits;
    };
    using enum SceneChangeInvalidation::Bits;
    // These rows are for a light without a distribution. Settings that change how samples are
    // made, such as shadows, visibility and the count, report SceneChanged; those that change the
    // light's strength or kind report LightingChanged.
    const Case cases[] = {
        {"three floats", [](Interface::SkyLight& m) { m.sky.skyVector = {1, 2, 3}; }, {}},
        {"intensity", [](Interface::SkyLight& m) { m.sky.skyScale = 3.0f; }, LightingChanged},
        {"shadows", [](Interface::SkyLight& m) { m.sky.skyCastShadows = 0; }, SceneChanged},
        {"visibility", [](Interface::SkyLight& m) { m.sky.skySampleSplit = 1; }, SceneChanged},
        {"reflection", [](Interface::SkyLight& m) { m.sky.reflectedEnvironment = 1; }, LightingChanged},
        {"own environment", [](Interface::SkyLight& m) { m.sky.skyKind = 0; }, LightingChanged},
        {"sample count", [](Interface::SkyLight& m) { m.sky.skySamples = 16; }, SceneChanged},
        {"colour", [](Interface::SkyLight& m) { m.sky.skyColour = {1, 1, 1, 1}; }, LightingChanged},
        {"specular", [](Interface::SkyLight& m) { m.lightFlags.specularEnabled = 0; }, LightingChanged},
    };
    for (const Case& c : cases) {
        auto sky = MakeNode<SkyLight>(Message(8));
        Interface::SkyLight changed = Message(8);
        c.change(changed);
        auto incoming = MakeNode<SkyLight>(changed);
        EXPECT_EQ(sky->UpdateFromMessage(*incoming), c.bits) << c.what;
    }
    // With a distribution the sample count stays, and switching the environment rebuilds.
    auto sky = SkyWithSampler(8);
    // Two changes at once: 16 samples instead of 8, and another sky kind, which reports only
    // LightingChanged in the table above.
    Interface::SkyLight changed = Message(16);
    changed.sky.skyKind = 0;
    auto incoming = MakeNode<SkyLight>(changed);
    EXPECT_EQ(sky->UpdateFromMessage(*incoming), SceneChangeInvalidation(SceneChanged));
    test::LightingPoint point({0, 0, 0});
    EXPECT_EQ(sky->GetSampleCount(point.context), 8u);
}

TEST(SkyLight, PublishesTheReflectionEnvironment)
{
    Interface::SkyLight m = Message(8);
    m.sky.reflectedEnvironment = 1;
    {
        auto sky = MakeNode<SkyLight>(m);
        sky->PublishReflectionEnvironment();
        const ColourMap2D* published = GetReflectionEnvironmentMap();
        ASSERT_NE(published, nullptr);
        // With no map set, the published map returns the constant colour with the scale already in
        // it: 0.2 x 2 = 0.4.
        const Colour c = published->GetColour(SimpleShadingContext({}));
        EXPECT_FLOAT_EQ(c.r, 0.4f);
        EXPECT_FLOAT_EQ(c.a, 0.5f);
        const auto map = MakeFunctionMap(8, 4, [](const TextureCoordinate&) { return Colour(1.0f); });
        sky->SetMap(0, {map.Get(), 1.0f});  // a map change publishes again
        EXPECT_EQ(GetReflectionEnvironmentMap(), map.Get());
        // The map is declared after the light and so is destroyed first; the light lets go of it
        // here.
        sky->SetMap(0, {nullptr, 0.0f});
    }
    // The light took its published map with it.
    EXPECT_EQ(GetReflectionEnvironmentMap(), nullptr);
    auto sky = MakeNode<SkyLight>(Message(8));
    sky->PublishReflectionEnvironment();
    EXPECT_EQ(GetReflectionEnvironmentMap(), nullptr);
}

// Last: the option holds for the rest of the process.
TEST(SkyLight, DisableSkySpecularClearsTheSpecularFlag)
{
    EXPECT_TRUE(MakeNode<SkyLight>(Message(8))->IsSpecular());
    SetDisableSkySpecular();
    // The same message as for the light above, but made after the option is set: the specular flag
    // is cleared and diffuse stays on.
    const auto sky = MakeNode<SkyLight>(Message(8));
    EXPECT_FALSE(sky->IsSpecular());
    EXPECT_TRUE(sky->IsDiffuse());
}
