/*
 * Checks the infinite plane primitive: its axes and surface parameter, the rules for accepting a
 * hit, and how materials decide whether it blocks shadow rays. Planes are built from messages by
 * PlaneMessage and traced with single rays and with packets of four, which have to agree. Packet
 * results reach the rays only through Store, so the tests call it before reading them. The
 * material test also changes a global override and puts it back at the end.
 */
#include "geometry/Plane.h"

#include "MeshFixtures.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>

using namespace Orvex;
using namespace test;

namespace {

// The normal may have any length other than zero, as the plane normalises it. The last two
// arguments are the same for each plane, and no test here reads them back.
Interface::Plane PlaneMessage(const Point& normal, float distance)
{
    return Interface::Plane({normal.x, normal.y, normal.z}, distance, {-10, -10, -10}, {10, 10, 10});
}

void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// The materials are fixture members, so they outlive the planes created inside the test bodies
// that refer to them by address.
class PlaneTest : public ::testing::Test {
protected:
    FakeTraceServices services;
    FakeMaterialLayer layer;
    FakeMaterial opaque{true};
    FakeMaterial clear{false};
};

TEST_F(PlaneTest, AxesSurfaceParameterAndPosition)
{
    struct Case {
        Point normal;
        Vector3 u;
        Vector3 v;
    };
    // In each row v is the cross product of the normal and u. For (0, 0, 1) and (0, 1, 0) that is
    // (-1, 0, 0).
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{0, 2, 0}, {0, 0, -1}, {-1, 0, 0}}, // normalised when built
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.normal.x << " " << c.normal.y << " " << c.normal.z);
        const auto plane = MakeNode<Plane>(PlaneMessage(c.normal, 0.0f));
        const PlanePrimitive& primitive = plane->GetPrimitive();
        ExpectNear(primitive.GetAxisU(), c.u);
        ExpectNear(primitive.GetAxisV(), c.v);
        ExpectNear(primitive.GetGeometricNormal(), Normalise(c.normal));
    }

    // n = (0, 0, 1), d = 0: the point (2, 3, 0) is at (3, -2) on the plane.
    auto plane = MakeNode<Plane>(PlaneMessage({0, 0, 1}, 0.0f));
    auto ray = MakeRay(RayKind::Eye, {2, 3, 5}, {0, 0, -1});
    EXPECT_TRUE(plane->Intersect(*ray));
    EXPECT_EQ(ray->hitDistance, 5.0f);
    EXPECT_EQ(ray->hitObject, static_cast<Intersectable*>(plane.Get()));
    ExpectNear({ray->surfaceParameter.x, ray->surfaceParameter.y, 0}, {3, -2, 0});
    const Primitive& hit = *ray->hitPrimitive;
    // The way back from the parameter: 3 * (0, 1, 0) - 2 * (-1, 0, 0) = (2, 3, 0).
    ExpectNear(hit.GetPosition({3, -2}), {2, 3, 0});
    // A plane has no texture channels of its own, so the surface parameter comes back whatever
    // channel is asked for.
    EXPECT_EQ(hit.GetTextureCoordinate({3, -2}, 0), (Vector3{3, -2, 0}));
    EXPECT_EQ(hit.GetProjectedTextureCoordinate({3, -2}, 5), (Vector3{3, -2, 0}));
    ExpectNear(hit.GetTangent({}, 1), {0, 1, 0});
    EXPECT_EQ(hit.GetPositionDifferenceU(), (Vector3{}));
    EXPECT_EQ(hit.GetNormalDifferenceV(), (Vector3{}));
    const auto other = MakeNode<Plane>(PlaneMessage({1, 0, 0}, 2.0f));
    // This compares pointers, from different planes and different edge numbers: they all refer to
    // one shared zero vector.
    EXPECT_EQ(hit.GetEdge(0), other->GetPrimitive().GetEdge(2));
    EXPECT_EQ(*hit.GetEdge(1), (Vector3{}));
}

TEST_F(PlaneTest, TheOffsetIsTheDistanceAlongTheUnitNormal)
{
    // The length 4 of the normal does not scale the offset: the plane lies at z = 3, not 0.75, and
    // a ray from z = 10 travels 7.
    auto plane = MakeNode<Plane>(PlaneMessage({0, 0, 4}, 3.0f));
    auto ray = MakeRay(RayKind::Eye, {1, 1, 10}, {0, 0, -1});
    EXPECT_TRUE(plane->Intersect(*ray));
    EXPECT_EQ(ray->hitDistance, 7.0f);
    ExpectNear(ray->hitPrimitive->GetPosition(ray->surfaceParameter), {1, 1, 3});
}

TEST_F(PlaneTest, HitRules)
{
    auto plane = MakeNode<Plane>(PlaneMessage({0, 0, 1}, 0.0f));
    Intersectable& object = *plane;
    // The ray's originPrimitive field takes a non-const pointer, while the plane hands out only a
    // const reference.
    Primitive* const primitive = const_cast<PlanePrimitive*>(&plane->GetPrimitive());
    struct Case {
        const char* name;
        Point origin;
        Vector3 direction;
        float minDistance;
        float maxDistance;
        bool startsOnPlane;
        bool hits;
    };
    // Both ends of the distance range are inclusive, as the cases with a limit of exactly 1 show.
    // A plane behind the origin is missed even when the range reaches to minus infinity, and one
    // 1e-6 ahead is missed although the minimum is -1, so the range alone does not decide. A ray
    // that names this plane as its origin skips it altogether.
    const Case cases[] = {
        {"from above", {0, 0, 1}, {0, 0, -1}, 0, kRayInfinity, false, true},
        {"from below", {0, 0, -1}, {0, 0, 1}, 0, kRayInfinity, false, true},
        {"away from it", {0, 0, 1}, {0, 0, 1}, -kRayInfinity, kRayInfinity, false, false},
        {"along it", {0, 0, 1}, {1, 0, 0}, 0, kRayInfinity, false, false},
        {"leaving it", {0, 0, 1}, {0, 0, -1}, 0, kRayInfinity, true, false},
        {"grazing its own surface", {0, 0, 1e-6f}, {0, 0, -1}, -1, kRayInfinity, false, false},
        {"ending before it", {0, 0, 1}, {0, 0, -1}, 0, 0.5f, false, false},
        {"ending on it", {0, 0, 1}, {0, 0, -1}, 0, 1.0f, false, true},
        {"starting on it", {0, 0, 1}, {0, 0, -1}, 1.0f, kRayInfinity, false, true},
        {"starting beyond it", {0, 0, 1}, {0, 0, -1}, 1.5f, kRayInfinity, false, false},
    };
    constexpr std::size_t kCount = std::size(cases);
    // Builds a fresh ray on each call, because a traced ray carries the hit of its last test.
    const auto rayFor = [&](const Case& c) {
        auto ray = MakeRay(RayKind::Eye, c.origin, c.direction, c.minDistance, c.maxDistance);
        if (c.startsOnPlane) {
            ray->originObject = &object;
            ray->originPrimitive = primitive;
        }
        return ray;
    };
    for (const Case& c : cases) {
        auto ray = rayFor(c);
        EXPECT_EQ(object.Intersect(*ray), c.hits) << c.name;
    }
    // Four cases at a time as a packet: every entry as on its own.
    for (std::size_t first = 0; first < kCount; ++first) {
        std::array<std::unique_ptr<Ray>, 4> rays;
        for (std::size_t i = 0; i < 4; ++i)
            rays[i] = rayFor(cases[(first + i) % kCount]);
        RayPacket4 packet(rays[0].get(), rays[1].get(), rays[2].get(), rays[3].get(), true);
        const Mask4 mask = object.IntersectPacket(packet);
        packet.Store();
        for (std::size_t i = 0; i < 4; ++i) {
            const Case& c = cases[(first + i) % kCount];
            EXPECT_EQ(mask[i] != 0, c.hits) << c.name;
            EXPECT_EQ(rays[i]->hitPrimitive != nullptr, c.hits) << c.name;
            // The hitting cases all lie at distance 1. A miss leaves the distance at infinity,
            // even for the ray whose own limit is 0.5.
            EXPECT_EQ(rays[i]->hitDistance, c.hits ? 1.0f : kRayInfinity) << c.name;
        }
    }
}

TEST_F(PlaneTest, PacketSurfaceParametersMatchSingleRays)
{
    auto plane = MakeNode<Plane>(PlaneMessage(Normalise({0.3f, -0.5f, 0.8f}), 1.5f));
    const Point origins[4] = {{0, 0, 10}, {1, 2, 8}, {-3, 1, 9}, {2, -2, 12}};
    std::array<std::unique_ptr<Ray>, 4> single, packed;
    for (std::size_t i = 0; i < 4; ++i) {
        // The x component differs from ray to ray, so a value taken from the wrong packet position
        // would show.
        const Vector3 direction{0.1f * i, -0.2f, -1};
        single[i] = MakeRay(RayKind::Eye, origins[i], direction);
        packed[i] = MakeRay(RayKind::Eye, origins[i], direction);
        ASSERT_TRUE(plane->Intersect(*single[i]));
    }
    RayPacket4 packet(packed[0].get(), packed[1].get(), packed[2].get(), packed[3].get(), false);
    // All four lowest bits set means that each ray of the packet hit.
    EXPECT_EQ(MaskBits(plane->IntersectPacket(packet)), 0xFu);
    packet.Store();
    for (std::size_t i = 0; i < 4; ++i) {
        // Equality is exact here, so the packet code has to arrive at the same floating-point
        // results as the single-ray code.
        EXPECT_EQ(packed[i]->hitDistance, single[i]->hitDistance);
        EXPECT_EQ(packed[i]->surfaceParameter, single[i]->surfaceParameter);
    }
}

TEST_F(PlaneTest, ThePlaneParameterOfAParallelLineStaysFinite)
{
    const auto plane = MakeNode<Plane>(PlaneMessage({0, 0, 1}, 0.0f));
    // The distance -1 / 0 becomes -FLT_MAX, far out along -U.
    const Vector2 uv = plane->GetPrimitive().GetPlaneParameter({{0, 0, 1}, {0, 1, 0}});
    EXPECT_EQ(uv.x, -FLT_MAX);
    // This line lies in the plane, which makes the distance 0 / 0 instead of a number over zero.
    // The result only has to be finite; no particular value is promised.
    const Vector2 along = plane->GetPrimitive().GetPlaneParameter({{0, 0, 0}, {1, 0, 0}});
    EXPECT_TRUE(std::isfinite(along.x) && std::isfinite(along.y));
}

TEST_F(PlaneTest, MaterialsDecideOpacityAndShadows)
{
    auto plane = MakeNode<Plane>(PlaneMessage({0, 0, 1}, 0.0f));
    // Intersect reports a hit in each case below, whatever the material. Whether the shadow ray is
    // blocked is a separate answer, and that is the one returned.
    const auto shadowHit = [&] {
        auto ray = MakeRay(RayKind::Shadow, {0, 0, 1}, {0, 0, -1}, 0.0f, 5.0f);
        EXPECT_TRUE(plane->Intersect(*ray));
        return IsBlocked(*ray);
    };

    // Nothing anywhere: no material, no shadows, not opaque.
    plane->Update();
    EXPECT_EQ(plane->GetMaterial(plane->GetPrimitive(), true), nullptr);
    EXPECT_FALSE(plane->CastsShadows());
    EXPECT_FALSE(shadowHit());

    layer.Assign(*plane, opaque);
    plane->MarkChanged();
    plane->Update();
    // The fake stands in for a Material by address alone, hence the cast and the pointer
    // comparison.
    EXPECT_EQ(plane->GetMaterial(plane->GetPrimitive(), false), reinterpret_cast<Material*>(&opaque));
    EXPECT_TRUE(plane->CastsShadows());
    EXPECT_TRUE(shadowHit());

    // The earlier opaque state must not linger: the same plane stops blocking once the new
    // material has been taken up.
    layer.Assign(*plane, clear);
    plane->MarkChanged();
    plane->Update();
    EXPECT_FALSE(shadowHit());

    // The override material stands in for every side.
    SetMaterialOverride({reinterpret_cast<Material*>(&opaque), false});
    plane->MarkChanged();
    plane->Update();
    EXPECT_EQ(plane->GetMaterial(plane->GetPrimitive(), true), reinterpret_cast<Material*>(&opaque));
    EXPECT_TRUE(shadowHit());
    // The override is global and points to a member of this fixture. Left in place, it would reach
    // later tests after that member is gone.
    SetMaterialOverride({});
}

// The incoming plane differs in normal, offset and flag. Only the flag is copied, and the call
// still reports a scene change; the normal checked last is the one the plane was built with.
TEST_F(PlaneTest, AReSentPlaneTakesOverOnlyTheDoubleSidedFlag)
{
    auto plane = MakeNode<Plane>(PlaneMessage({0, 0, 1}, 0.0f));
    auto incoming = MakeNode<Plane>(PlaneMessage({1, 0, 0}, 4.0f));
    incoming->SetDoubleSided(true);
    EXPECT_EQ(plane->UpdateFromMessage(*incoming), SceneChangeInvalidation::SceneChanged);
    EXPECT_TRUE(plane->GetDoubleSided());
    EXPECT_EQ(plane->GetPrimitive().GetGeometricNormal(), (Normal{0, 0, 1}));
}

} // namespace
