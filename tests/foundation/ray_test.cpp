/*
 * Checks how the ray kinds are built, copied and traced, with fake planes, materials and receivers
 * standing in for a scene. The construction tests need no scene. The fixture tests add horizontal
 * planes to the services, trace a ray through the context and look at the returned sample and at
 * what was left on the ray, light or owner. The later tests build reflected and refracted rays
 * from an incoming ray, which must be intersected or traced first because the new ray starts at
 * its hit. The ray bias outlives a test, so a test that changes it puts it back.
 */
#include "foundation/Ray.h"

#include "TraceDoubles.h"
#include "foundation/BackgroundSample.h"
#include "foundation/RayBias.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Orvex;
using namespace test;

namespace {

constexpr float kInf = kRayInfinity;

// The checks are non-fatal, so one wrong component still lets the other two be reported. A NaN
// component fails.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// One row of the table of kinds: how to make such a ray and what it must answer. It holds a
// factory rather than a ray, so that each call gives a new ray built under the bias in force at
// that moment.
struct RayKind {
    const char* name;
    std::function<std::unique_ptr<Ray>()> make;
    bool anyHit, primary, transmission, shadow, photon;
    float maxDistance;
};

std::vector<RayKind> RayKinds()
{
    // The factories capture these two by value, which lets them run after this function has
    // returned.
    const Point o{1.0f, 2.0f, 3.0f};
    const Vector3 d{0.0f, 0.0f, -1.0f};
    // The shadow ray without a light distance is the odd one: it must reach the largest finite
    // float, while the other kinds made without a distance reach kInf.
    return {
        {"eye", [=] { return std::make_unique<EyeRay>(o, d, RayHit{}); }, false, false, false, false, false, kInf},
        {"primary", [=] { return std::make_unique<PrimaryEyeRay>(o, d); }, false, true, false, false, false, kInf},
        {"final gather", [=] { return std::make_unique<FinalGatherRay>(o, d, RayHit{}); }, false, false, false,
         false, false, kInf},
        {"shadow", [=] { return std::make_unique<ShadowRay>(o, d, RayHit{}); }, true, false, false, true, false,
         3.4028235e38f},
        {"shadow to a light", [=] { return std::make_unique<ShadowRay>(o, d, 5.0f, RayHit{}); }, true, false,
         false, true, false, 5.0f},
        {"occlusion", [=] { return std::make_unique<OcclusionRay>(o, d, 7.0f, RayHit{}, 1.0f); }, true, false,
         false, false, false, 7.0f},
        {"photon", [=] { return std::make_unique<PhotonRay>(o, d, nullptr, 1.0f, RayHit{}, 0, 0.0f); }, false,
         false, false, false, true, kInf},
    };
}

TEST(RayConstruction, NewRaysStartEmptyAtTheRayBiasAndAnswerTheirKind)
{
    // Two biases tell a minimum distance that follows the setting from one that is merely zero.
    // The rays are made after SetRayBias and must report that bias.
    for (const float bias : {0.0f, 0.25f}) {
        SetRayBias(bias);
        for (const RayKind& kind : RayKinds()) {
            SCOPED_TRACE(kind.name);
            const std::unique_ptr<Ray> ray = kind.make();
            EXPECT_EQ(ray->GetDepth(), 0);
            EXPECT_EQ(ray->hitDistance, kInf);
            EXPECT_EQ(ray->GetMaxDistance(), kind.maxDistance);
            EXPECT_EQ(ray->GetMinDistance(), bias);
            EXPECT_EQ(ray->segmentEntry, 0.0f);
            EXPECT_EQ(ray->segmentExit, kInf);
            EXPECT_FALSE(ray->HasHit());
            // The casts give make_pair the pointer types of GetOwner; a bare nullptr would deduce
            // std::nullptr_t.
            EXPECT_EQ(ray->GetOwner(), std::make_pair(static_cast<Sample*>(nullptr), static_cast<Sample**>(nullptr)));
            EXPECT_EQ(ray->IsAnyHit(), kind.anyHit);
            EXPECT_EQ(ray->IsPrimary(), kind.primary);
            EXPECT_EQ(ray->IsTransmission(), kind.transmission);
            EXPECT_EQ(ray->IsShadow(), kind.shadow);
            EXPECT_EQ(ray->IsPhoton(), kind.photon);
        }
    }
    // A leftover 0.25 would shift the minimum distance of rays made in later tests. The checks
    // above are non-fatal, so this line is reached even when one of them fails.
    SetRayBias(0.0f);
}

// A ray's kind is its class's: taking the ray part of a ray of any other kind leaves it.
TEST(RayConstruction, ARayKeepsItsKindThroughCopyRay)
{
    const std::vector<RayKind> kinds = RayKinds();
    for (const RayKind& target : kinds)
        for (const RayKind& source : kinds) {
            SCOPED_TRACE(std::string(target.name) + " from " + source.name);
            const std::unique_ptr<Ray> ray = target.make();
            // The temporary source lives until the end of this statement, long enough for the copy
            // to read it.
            ray->CopyRay(*source.make());
            EXPECT_EQ(ray->IsAnyHit(), target.anyHit);
            EXPECT_EQ(ray->IsPrimary(), target.primary);
            EXPECT_EQ(ray->IsTransmission(), target.transmission);
            EXPECT_EQ(ray->IsShadow(), target.shadow);
            EXPECT_EQ(ray->IsPhoton(), target.photon);
        }
}

TEST(RayConstruction, ShadowRaysStartWithoutFlagsAndPhotonRaysKeepTheSquaredMinimum)
{
    const ShadowRay shadow({1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, RayHit{});
    EXPECT_FALSE(shadow.lightFlag || shadow.blocked || shadow.ignoreOpacity);

    // The minimum travel of 3 is expected back as its square, 9, so this member must not be
    // compared with a plain distance.
    const PhotonRay photon({}, {0.0f, 0.0f, 1.0f}, nullptr, 0.5f, RayHit{}, 1, 3.0f);
    EXPECT_EQ(photon.minDistanceSquared, 9.0f);
}

TEST(RayConstruction, CopyRayCopiesTheRayPartOnly)
{
    // The origin, depth and distances differ from those of a new ray, so one that CopyRay left out
    // would show up below.
    EyeRay source({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, -1.0f}, RayHit{});
    source.hitDistance = 4.0f;
    source.surfaceParameter = {0.5f, 0.25f};
    source.SetDepth(9);
    source.SetDistances(0.5f, 8.0f);
    source.neighbours.rayX = {{7.0f, 7.0f, 7.0f}, {1.0f, 0.0f, 0.0f}};

    EyeRay target({}, {1.0f, 0.0f, 0.0f}, RayHit{});
    target.CopyRay(source);
    EXPECT_EQ(target.origin, source.origin);
    EXPECT_EQ(target.hitDistance, 4.0f);
    EXPECT_EQ(target.surfaceParameter, source.surfaceParameter);
    EXPECT_EQ(target.GetDepth(), 9);
    EXPECT_EQ(target.GetMinDistance(), 0.5f);
    EXPECT_EQ(target.GetMaxDistance(), 8.0f);
    // The neighbours belong to EyeRay and not to the copied ray part, so the target keeps its
    // default origin instead of (7, 7, 7).
    EXPECT_EQ(target.neighbours.rayX.origin, Point{});

    // Copying a ray onto itself must leave it as it was.
    target.CopyRay(target);
    EXPECT_EQ(target.hitDistance, 4.0f);
}

// Gives each test its own services, allocator, receiver and context, so planes added by one test
// do not reach the next. The member order matters: the receiver takes the allocator's address and
// the context takes a handle to the receiver, so each must be declared after what it refers to.
class RayTraceTest : public ::testing::Test {
protected:
    RayTraceTest() : context(ReceiverHandle(receiver)) {}

    FakeTraceServices services;
    RecordingAllocator allocator;
    FakeReceiver receiver{&allocator};
    TraceContext context;
};

TEST_F(RayTraceTest, EyeRaysShadeHitsWithTheirMaterialAndOnlyReflectionRaysFallBackToTheBackground)
{
    FakeMaterial material;
    FakeMaterial noSample{true, 0.0f, false};
    // These references are used after further planes have been added, and the loop below compares
    // addresses, so services.objects must not move its elements when it grows.
    FakeObject& withMaterial = services.AddPlane(-1.0f, &material);
    FakeObject& withoutMaterial = services.AddPlane(-5.0f, nullptr);
    FakeObject& refusing = services.AddPlane(-10.0f, &noSample);

    struct Case {
        const char* name;
        FakeObject* onlyPlane;
        bool reflection;
        bool immediate;
        enum { Material, Background, Nothing } expected;
        int spawns;
    };
    const Case cases[] = {
        {"material, spawned", &withMaterial, false, true, Case::Material, 1},
        {"material, not spawned", &withMaterial, false, false, Case::Material, 0},
        {"no material: nothing", &withoutMaterial, false, true, Case::Nothing, 0},
        {"no material, reflection: background", &withoutMaterial, true, true, Case::Background, 0},
        {"material without a sample", &refusing, false, true, Case::Nothing, 0},
        {"no hit: background", nullptr, false, true, Case::Background, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ray starts at z = 0 and travels down, so the chosen plane goes in front of it at -1
        // and the others behind it at 1. A null onlyPlane matches no object, which leaves nothing
        // to hit.
        for (FakeObject& object : services.objects)
            object.height = &object == c.onlyPlane ? -1.0f : 1.0f;
        context.spawnImmediately = c.immediate;
        const EyeRay fresh({}, {0.0f, 0.0f, -1.0f}, RayHit{});
        std::unique_ptr<EyeRay> ray;
        if (c.reflection) {
            // Any reflection ray will do; its ray part is then that of the fresh ray.
            EyeRay incoming = fresh;
            // A reflection ray starts from the hit of its incoming ray, so that hit has to exist
            // first.
            services.Intersect(incoming);
            Normal g{0.0f, 0.0f, 1.0f};
            ray = std::make_unique<ReflectionRay>(incoming, g, g, g, g);
            // Puts the ray back at the origin, pointing down, so both branches trace the same
            // path. It stays a reflection ray, and that kind alone separates the two cases without
            // a material.
            ray->CopyRay(fresh);
        } else {
            ray = std::make_unique<EyeRay>(fresh);
        }
        Sample* const result = context.Trace(*ray);
        switch (c.expected) {
        case Case::Material:
            // Fatal, because the static_cast below relies on the result being of this class.
            ASSERT_NE(dynamic_cast<FakeMaterialSample*>(result), nullptr);
            EXPECT_EQ(static_cast<FakeMaterialSample*>(result)->spawns, c.spawns);
            break;
        case Case::Background:
            EXPECT_NE(dynamic_cast<BackgroundSample*>(result), nullptr);
            break;
        case Case::Nothing:
            EXPECT_EQ(result, nullptr);
            break;
        }
        // The ray dies at the end of this pass, so the context must not go on pointing at it.
        EXPECT_EQ(context.currentRay, nullptr);
    }
}

TEST_F(RayTraceTest, HitFacingFollowsTheWorldGeometricNormal)
{
    FakeMaterial front;
    FakeMaterial back;
    FakeObject& object = services.AddPlane(0.0f, &front, &back);
    // The hit is put together by hand, so no ray is traced and the facing depends on the normal,
    // scale and direction set in the loop.
    const RayHit hit{FakeTraceServices::ObjectHandle(object), FakeTraceServices::PrimitiveHandle(object)};

    struct Case {
        const char* name;
        Normal normal;
        Vector3 scale;
        Vector3 direction;
        FakeMaterial* expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The back is taken when the dot product of direction and world normal is at least 0, the
    // front otherwise. So a perpendicular direction gives the back, -1e-30 still gives the front
    // without any tolerance, and NaN gives the front because its comparison fails. In the scaled
    // case the dot product is 0.25 - 0.5 = -0.25, against 0.5 with the object normal and 3.5
    // through the forward matrix.
    const Case cases[] = {
        {"against the normal", {0, 0, 1}, {1, 1, 1}, {0, 0, -1}, &front},
        {"along the normal", {0, 0, 1}, {1, 1, 1}, {0, 0, 1}, &back},
        {"perpendicular", {0, 0, 1}, {1, 1, 1}, {1, 0, 0}, &back},
        {"just against", {0, 0, 1}, {1, 1, 1}, {0, 0, -1e-30f}, &front},
        {"NaN counts as front", {0, 0, 1}, {1, 1, 1}, {nan, 0, 0}, &front},
        // Object normal (1, 1, 0) under a scale of 4 along x is (0.25, 1, 0) in world space: the
        // direction (1, -0.5, 0) meets its front, where the object normal itself or the normal
        // taken through the forward matrix would give the back.
        {"inverse transpose of a non-uniform scale", {1, 1, 0}, {4, 1, 1}, {1, -0.5f, 0}, &front},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.geometricNormal = c.normal;
        object.scale = c.scale;
        EXPECT_EQ(MaterialOf(EvaluateHitFacing(hit, c.direction)), c.expected);
    }
    // With no material on either side the answer is null, which a caller has to allow for.
    object.front = object.back = nullptr;
    EXPECT_EQ(EvaluateHitFacing(hit, {0, 0, -1}), nullptr);
}

TEST_F(RayTraceTest, ShadowRayVerdicts)
{
    FakeMaterial material;
    FakeObject& object = services.AddPlane(-1.0f, &material);
    // The verdict on the light and the returned sample are separate results: a hit without a
    // material gives neither, so the light stays visible and there is no sample.
    struct Case {
        const char* name;
        bool ignoreOpacity;
        bool opaque;
        bool hasMaterial;
        bool occluded;
        bool sample;
    };
    const Case cases[] = {
        {"opaque blocks", false, true, true, true, false},
        {"transparent gives the shadow sample", false, false, true, false, true},
        {"ignoring opacity gives the sample", true, true, true, false, true},
        {"no material: visible", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        material.opaque = c.opaque;
        object.front = object.back = c.hasMaterial ? &material : nullptr;
        // A new light for each pass keeps the previous verdict out. The context holds its address,
        // so samples must be set again before each Trace.
        FakeLightSample light;
        context.samples = {&light};
        ShadowRay ray({}, {0.0f, 0.0f, -1.0f}, RayHit{});
        ray.ignoreOpacity = c.ignoreOpacity;
        Sample* const result = context.Trace(ray);
        EXPECT_EQ(light.occluded, c.occluded);
        EXPECT_EQ(result != nullptr, c.sample);
        // A shadow ray's surface steps vanish.
        EXPECT_EQ(ray.GetSurfaceStepX(), (Vector2{0.0f, 0.0f}));
        EXPECT_EQ(ray.GetSurfaceStepY(), (Vector2{0.0f, 0.0f}));
    }

    // A ray the intersection marked blocked is occluded whatever the material says.
    material.opaque = false;
    FakeLightSample light;
    context.samples = {&light};
    ShadowRay ray({}, {0.0f, 0.0f, -1.0f}, RayHit{});
    // Intersect and Trace are called apart here, because the flag has to be set after the hit is
    // found and before the verdict. The material is not opaque, so the occlusion can come from the
    // flag alone.
    services.Intersect(ray);
    ray.blocked = true;
    EXPECT_EQ(ray.Trace(context), nullptr);
    EXPECT_TRUE(light.occluded);

    // Without a hit the light is visible.
    ShadowRay up({}, {0.0f, 0.0f, 1.0f}, RayHit{});
    EXPECT_EQ(context.Trace(up), nullptr);
}

TEST_F(RayTraceTest, OcclusionRaysAddWhatTheyDoNotPassToTheirOwner)
{
    // The middle value is the transparency: the glass passes a quarter and the wall nothing.
    FakeMaterial glass{false, 0.25f, false};
    FakeMaterial wall{true, 0.0f, false};
    FakeMaterial oddity{true, std::numeric_limits<float>::quiet_NaN(), false};
    struct Case {
        const char* name;
        std::vector<FakeMaterial*> surfaces; // from near to far
        float weight;
        float expected;
    };
    // Each expected total is 1 minus the product of the ray's weight and the transparencies on its
    // way. Two surfaces of 0.25 give 1 - 0.25 * 0.25 = 0.9375, and a ray of weight 0.5 that
    // escapes still adds 0.5, as if half had been lost before.
    const Case cases[] = {
        {"escapes", {}, 1.0f, 0.0f},
        {"escapes with weight", {}, 0.5f, 0.5f},
        {"one surface of 0.25, then escapes", {&glass}, 1.0f, 0.75f},
        {"two surfaces of 0.25", {&glass, &glass}, 1.0f, 1.0f - 0.0625f},
        {"opaque", {&wall}, 1.0f, 1.0f},
        {"glass, then opaque", {&glass, &wall}, 1.0f, 1.0f},
        {"NaN transparency counts as opaque", {&oddity}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Planes of the previous pass would otherwise stay in the way. The new ones go down from
        // -1 in steps of one, near to far and well within the reach of 100.
        services.objects.clear();
        for (std::size_t i = 0; i < c.surfaces.size(); ++i)
            services.AddPlane(-1.0f - static_cast<float>(i), c.surfaces[i]);
        FakeOccludedSample owner;
        Sample* slot = nullptr;
        OcclusionRay ray({}, {0.0f, 0.0f, -1.0f}, 100.0f, RayHit{}, c.weight);
        // The owner must be set before Trace, as the result goes to it and Trace itself returns
        // null.
        ray.SetOwner(&owner, &slot);
        EXPECT_EQ(context.Trace(ray), nullptr);
        EXPECT_FLOAT_EQ(owner.total, c.expected);
        EXPECT_EQ(context.currentRay, nullptr);
    }

    // An owner of another class gets nothing and nothing breaks.
    FakeMaterialSample other;
    OcclusionRay ray({}, {0.0f, 0.0f, -1.0f}, 100.0f, RayHit{}, 1.0f);
    // The opaque plane of the last case is still in place, so the ray does hit something and has
    // an amount to offer an owner that cannot take it.
    ray.SetOwner(&other, nullptr);
    EXPECT_EQ(context.Trace(ray), nullptr);
}

TEST_F(RayTraceTest, OcclusionContinuationStartsAtTheHit)
{
    FakeMaterial glass{false, 0.5f, false};
    FakeObject& object = services.AddPlane(-2.0f, &glass);
    OcclusionRay ray({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 50.0f, RayHit{}, 0.8f);
    FakeOccludedSample owner;
    ray.SetOwner(&owner, nullptr);
    services.Intersect(ray);
    Sample* slot = nullptr;
    const OcclusionRay next = ray.Continue(0.5f, &slot);
    // The origin stays and the minimum distance moves to the hit instead, 2 for a plane at z = -2.
    // The maximum of 50 thus keeps its meaning, being measured from the same origin.
    EXPECT_EQ(next.origin, ray.origin);
    EXPECT_EQ(next.direction, ray.direction);
    EXPECT_TRUE(next.StartsOn(FakeTraceServices::ObjectHandle(object), FakeTraceServices::PrimitiveHandle(object)));
    EXPECT_EQ(next.GetMinDistance(), 2.0f);
    EXPECT_EQ(next.GetMaxDistance(), 50.0f);
    // The weights multiply: 0.8 before the surface times the 0.5 passed to Continue.
    EXPECT_FLOAT_EQ(next.weight, 0.4f);
    // The owner is handed on while the slot is the new one, so what the continuation adds still
    // reaches the first owner.
    EXPECT_EQ(next.GetOwner(), std::make_pair(static_cast<Sample*>(&owner), &slot));
    EXPECT_FALSE(next.HasHit());
}

TEST_F(RayTraceTest, PhotonRaysIgnoreHitsWithinTheirMinimumTravel)
{
    FakeMaterial material;
    services.AddPlane(-1.0f, &material);
    // The minimum is a length, while t counts in multiples of the direction. With direction (0, 0,
    // -0.5) the hit is at t = 2 but the travel is 2 * 0.5 = 1, so a minimum of 1 rejects it, where
    // comparing t itself would accept. A travel equal to the minimum is ignored; 0.99 lets it
    // through.
    struct Case {
        Vector3 direction;
        float minimum;
        bool sample;
    };
    // The plane is one unit away along both directions (t = 2 and t = 0.5).
    const Case cases[] = {{{0, 0, -0.5f}, 1.0f, false}, {{0, 0, -0.5f}, 0.99f, true}, {{0, 0, -2.0f}, 1.01f, false},
                          {{0, 0, -2.0f}, 0.0f, true}};
    for (const Case& c : cases) {
        PhotonRay ray({}, c.direction, nullptr, 1.0f, RayHit{}, 0, c.minimum);
        EXPECT_EQ(context.Trace(ray) != nullptr, c.sample) << c.minimum;
    }
}

// A camera ray that hits the plane z = -1 at (0, 0) with neighbours one pixel apart.
EyeRay CameraRay()
{
    // The neighbour directions are not normalised: with z = -1 they reach the plane at t = 1, at
    // (0.01, 0) and (0, -0.02), which are then the expected footprint steps.
    EyeRay ray({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, RayHit{});
    ray.neighbours.rayX = {{}, {0.01f, 0.0f, -1.0f}};
    ray.neighbours.rayY = {{}, {0.0f, -0.02f, -1.0f}};
    return ray;
}

TEST_F(RayTraceTest, FootprintsComeFromTheNeighbourHits)
{
    FakeMaterial material;
    services.AddPlane(-1.0f, &material);
    EyeRay ray = CameraRay();
    context.Trace(ray);
    // Valid after the trace, since the steps are the neighbours' hits minus the ray's own. On this
    // plane the surface parameters move along with x and y, so surface and position steps agree.
    const Vector2 stepX = ray.GetSurfaceStepX();
    const Vector2 stepY = ray.GetSurfaceStepY();
    EXPECT_NEAR(stepX.x, 0.01f, 1e-7f);
    EXPECT_NEAR(stepY.y, -0.02f, 1e-7f);
    ExpectNear(ray.GetPositionStepX(), {0.01f, 0.0f, 0.0f}, 1e-7f);
    // The steps are at right angles, so the area is 0.01 * 0.02, positive although stepY is
    // negative.
    EXPECT_NEAR(ray.GetFootprintArea(), 0.0002f, 1e-9f);

    // Rays without neighbours step by a constant.
    OcclusionRay probe({}, {0.0f, 0.0f, -1.0f}, 10.0f, RayHit{}, 1.0f);
    EXPECT_EQ(probe.GetSurfaceStepX(), (Vector2{0.001f, 0.001f}));
    EXPECT_EQ(probe.GetSurfaceStepY(), (Vector2{0.001f, 0.001f}));
}

TEST_F(RayTraceTest, ReflectionMirrorsAboutTheShadingNormalUnlessThatPointsIntoTheSurface)
{
    FakeMaterial material;
    FakeObject& mirror = services.AddPlane(-1.0f, &material);
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vector3 incoming;
        Normal shading;
        Normal geometric;
        Vector3 expected;
    };
    // In the tilted case the mirror direction about the shading normal would be about (0.26, 0,
    // -0.97), which goes on down through the plane. The geometric normal then takes over, so that
    // the ray leaves on the side it came from.
    const Case cases[] = {
        {"flat mirror", {s, 0, -s}, {0, 0, 1}, {0, 0, 1}, {s, 0, s}},
        {"geometric normal facing away is turned", {s, 0, -s}, {0, 0, 1}, {0, 0, -1}, {s, 0, s}},
        // The shading normal tilted by 60 degrees would send the ray below the surface.
        {"below the surface: about the geometric normal", {s, 0, -s}, {0.8660254f, 0, 0.5f}, {0, 0, 1}, {s, 0, s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EyeRay incoming({0.0f, 0.0f, 0.0f}, c.incoming, RayHit{});
        incoming.neighbours.rayX = {{}, c.incoming};
        incoming.neighbours.rayY = {{}, c.incoming};
        context.Trace(incoming);
        // A copy, because the constructor takes it by reference and turns it to face the incoming
        // ray; (0, 0, 1) must come out even when (0, 0, -1) went in.
        Normal g = c.geometric;
        const ReflectionRay reflected(incoming, c.shading, g);
        ExpectNear(reflected.direction, c.expected, 1e-6f);
        EXPECT_EQ(g, (Normal{0, 0, 1}));
        ExpectNear(reflected.origin, {1.0f, 0.0f, -1.0f}, 1e-6f);
        EXPECT_TRUE(reflected.StartsOn(FakeTraceServices::ObjectHandle(mirror),
                                       FakeTraceServices::PrimitiveHandle(mirror)));
        // The new ray takes over the hit surface as its start but not the incoming ray's
        // distances: it has hit nothing yet and its reach is unlimited.
        EXPECT_EQ(reflected.GetMaxDistance(), kInf);
        EXPECT_EQ(reflected.hitDistance, kInf);
        EXPECT_EQ(reflected.GetDepth(), 0);
    }
}

TEST_F(RayTraceTest, ReflectedNeighboursOfAFlatMirrorAreTheMirroredNeighbours)
{
    FakeMaterial material;
    services.AddPlane(-1.0f, &material);
    EyeRay incoming = CameraRay();
    incoming.direction = Normalise({0.3f, 0.1f, -1.0f});
    incoming.neighbours.rayX = {{}, Normalise({0.31f, 0.1f, -1.0f})};
    incoming.neighbours.rayY = {{}, Normalise({0.3f, 0.09f, -1.0f})};
    context.Trace(incoming);
    const Normal n{0.0f, 0.0f, 1.0f};
    Normal g = n;
    // A flat mirror has the same normal at the neighbours' hits, so n is passed for them too.
    const ReflectionRay reflected(incoming, n, n, n, g);
    for (const auto& [incomingNeighbour, reflectedNeighbour] :
         {std::pair{incoming.neighbours.rayX, reflected.neighbours.rayX},
          std::pair{incoming.neighbours.rayY, reflected.neighbours.rayY}}) {
        // It leaves from where the incoming neighbour met the mirror, along its mirror image.
        const float t = -1.0f / incomingNeighbour.direction.z;
        // The plane is z = -1 and the neighbours start at the origin, so t = -1 / direction.z
        // reaches it.
        ExpectNear(reflectedNeighbour.origin, incomingNeighbour.GetPoint(t), 1e-6f);
        ExpectNear(reflectedNeighbour.direction, Reflect(incomingNeighbour.direction, n), 1e-6f);
    }
}

TEST_F(RayTraceTest, NormalStepsFromThePrimitiveMatchGivenNeighbourNormals)
{
    FakeMaterial material;
    services.AddPlane(-1.0f, &material);
    // These are the changes of the normal along the two surface parameters, so the plane shades as
    // if it were curved.
    services.normalDerivative[0] = {0.5f, 0.0f, 0.0f};
    services.normalDerivative[1] = {0.0f, 0.25f, 0.0f};
    EyeRay incoming = CameraRay();
    // The neighbours keep their old directions, so the ray meets the plane at (0.3, 0.1) while
    // they meet it at (0.01, 0) and (0, -0.02). The step of about (-0.29, -0.1) for x is large
    // enough for a wrong normal step to show.
    incoming.direction = Normalise({0.3f, 0.1f, -1.0f});
    context.Trace(incoming);
    const Normal n{0.0f, 0.0f, 1.0f};
    Normal stepX;
    Normal stepY;
    // Works from the hit, so it must follow the trace. It yields changes of the normal; adding n
    // gives the neighbour normals that the longer constructors take.
    ComputeShadingDerivatives(incoming, stepX, stepY);
    const Normal nx = n + stepX;
    const Normal ny = n + stepY;

    for (const bool reflection : {true, false}) {
        SCOPED_TRACE(reflection ? "reflection" : "transmission");
        // One geometric normal for each constructor, since a constructor may turn the one it is
        // given.
        Normal g1 = n;
        Normal g2 = n;
        std::unique_ptr<EyeRay> derived, given;
        if (reflection) {
            derived = std::make_unique<ReflectionRay>(incoming, n, g1);
            given = std::make_unique<ReflectionRay>(incoming, n, nx, ny, g2);
        } else {
            derived = std::make_unique<TransmissionRay>(incoming, n, g1, 0.8f);
            given = std::make_unique<TransmissionRay>(incoming, n, nx, ny, g2, 0.8f);
        }
        ExpectNear(derived->neighbours.rayX.direction, given->neighbours.rayX.direction, 1e-6f);
        ExpectNear(derived->neighbours.rayY.direction, given->neighbours.rayY.direction, 1e-6f);
    }
}

TEST_F(RayTraceTest, RefractedNeighboursFollowTheRefractedNeighbourRays)
{
    FakeMaterial material;
    services.AddPlane(-1.0f, &material);
    // The sine of the incoming angle is about 0.30. Scaled by 1.3, or by 1 / 0.75, it stays near
    // 0.4, so total internal reflection does not arise. An eta of 1 leaves the direction
    // unchanged.
    for (const float eta : {1.0f, 0.75f, 1.3f}) {
        SCOPED_TRACE(eta);
        EyeRay incoming = CameraRay();
        incoming.direction = Normalise({0.3f, 0.1f, -1.0f});
        // The offsets are 0.001 and not the 0.01 of the reflection test: at 0.01 the squared
        // error, around 1e-4, could exceed the tolerance of 1e-5 used below.
        incoming.neighbours.rayX = {{}, Normalise({0.301f, 0.1f, -1.0f})};
        incoming.neighbours.rayY = {{}, Normalise({0.3f, 0.099f, -1.0f})};
        context.Trace(incoming);
        // The surface normal (0, 0, 1) faces the incoming ray; refraction takes it facing
        // against the direction of travel.
        const Normal n{0.0f, 0.0f, 1.0f};
        // Starts facing away from the incoming ray, and the constructor must turn it to n.
        Normal g = -n;
        const TransmissionRay refracted(incoming, n, n, n, g, eta);
        EXPECT_EQ(g, n);
        ExpectNear(refracted.direction, Normalise(Refract(incoming.direction, n, eta)), 1e-6f);
        for (const auto& [incomingNeighbour, refractedNeighbour] :
             {std::pair{incoming.neighbours.rayX, refracted.neighbours.rayX},
              std::pair{incoming.neighbours.rayY, refracted.neighbours.rayY}}) {
            const float t = -1.0f / incomingNeighbour.direction.z;
            ExpectNear(refractedNeighbour.origin, incomingNeighbour.GetPoint(t), 1e-6f);
            // First-order transfer: agrees with the exact refraction up to the square of the
            // neighbour's angular offset (1e-3 here).
            ExpectNear(refractedNeighbour.direction, Refract(incomingNeighbour.direction, n, eta), 1e-5f);
        }
    }
}

} // namespace
