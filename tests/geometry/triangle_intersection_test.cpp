/*
 * Checks when a ray hits a triangle: from which side, for which kind of ray, within which
 * distances and from which starting triangle. A table of cases is fired at triangles of several
 * orientations, first as single rays with known answers. The single-ray results then serve as the
 * reference for three packet routes: the mesh without a tree, the scalar form called directly, and
 * the mesh with its tree. Packet results are compared only after Store has written them back to
 * the rays. The remaining tests cover distance limits, the triangle a ray leaves and rays parallel
 * to the surface.
 */
#include "geometry/TriangleIntersection.h"

#include "MeshFixtures.h"
#include "geometry/MeshData.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace Orvex;
using namespace test;

namespace {

// Triangles of every record form: axis-aligned, facing against their dominant
// axis, and tilted.
const std::vector<std::array<Point, 3>> kShapes = {
    {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
    {{{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0.25f}}},
    {{{2, 0, 1}, {2, 1, 0}, {1.5f, 0, 0}}},
};

// Front is the side that the cross product of the first two edges points to, so it follows the
// order of the corners. The second shape is the first with two corners swapped, and its front
// faces -z.
enum class Side { Front, Back };

struct Case {
    const char* name;
    RayKind kind;
    Side side;
    bool doubleSided;
    bool hits;
};

// Eye, primary and occlusion rays hit the front only, and plain shadow rays the back only. A
// double-sided mesh or the both-sides shadow kind lifts that restriction.
const Case kCases[] = {
    {"eye ray at the front", RayKind::Eye, Side::Front, false, true},
    {"eye ray at the back", RayKind::Eye, Side::Back, false, false},
    {"eye ray at the back of a double-sided mesh", RayKind::Eye, Side::Back, true, true},
    {"primary ray at the front", RayKind::Primary, Side::Front, false, true},
    {"shadow ray at the front", RayKind::Shadow, Side::Front, false, false},
    {"shadow ray at the back", RayKind::Shadow, Side::Back, false, true},
    {"shadow ray at the front of a double-sided mesh", RayKind::Shadow, Side::Front, true, true},
    {"both-sides shadow ray at the front", RayKind::ShadowBothSides, Side::Front, false, true},
    {"occlusion ray at the front", RayKind::Occlusion, Side::Front, false, true},
    {"occlusion ray at the back", RayKind::Occlusion, Side::Back, false, false},
    {"occlusion ray at the back of a double-sided mesh", RayKind::Occlusion, Side::Back, true, true},
};

// A mesh of one triangle, with a point inside it whose surface parameters are known in advance.
struct Shape {
    explicit Shape(const std::array<Point, 3>& corners)
        : mesh(UpdatedMesh(MeshMessage({corners[0], corners[1], corners[2]}, {Face(0, 1, 2)})))
    {
        const Vector3 e1 = corners[1] - corners[0];
        const Vector3 e2 = corners[2] - corners[0];
        // The weights 0.25 and 0.3 add up to 0.55, less than 1, so the point is inside and clear
        // of the edges. The same weights are expected back as the surface parameter.
        inside = corners[0] + 0.25f * e1 + 0.3f * e2;
        // Unit length matters: rays run along this normal, so their hit distance is the plain
        // distance of 2.
        normal = Normalise(Cross(e1, e2));
    }

    std::unique_ptr<Ray> RayFor(const Case& c) const
    {
        const float away = c.side == Side::Front ? 1.0f : -1.0f;
        // Starts two units off on the chosen side and points back at the surface. For the first
        // shape a front ray goes from (0.25, 0.3, 2) along (0, 0, -1), a back ray from (0.25, 0.3,
        // -2) along (0, 0, 1).
        return MakeRay(c.kind, inside + 2.0f * away * normal, -away * normal);
    }

    updateable_ptr<PolygonMesh, SceneNode> mesh;
    Point inside;
    Normal normal;
};

void ExpectSameHit(const Ray& actual, const Ray& expected, const std::string& what)
{
    SCOPED_TRACE(what);
    // A failed assertion leaves only this function, so the caller goes on to its other
    // comparisons.
    ASSERT_EQ(actual.hitPrimitive, expected.hitPrimitive);
    EXPECT_EQ(actual.hitObject, expected.hitObject);
    EXPECT_EQ(IsBlocked(actual), IsBlocked(expected));
    // After a miss on both sides there is no distance or surface parameter to compare.
    if (expected.hitPrimitive == nullptr)
        return;
    EXPECT_NEAR(actual.hitDistance, expected.hitDistance, 1e-5f);
    EXPECT_NEAR(actual.surfaceParameter.x, expected.surfaceParameter.x, 1e-5f);
    EXPECT_NEAR(actual.surfaceParameter.y, expected.surfaceParameter.y, 1e-5f);
}

class TriangleTest : public ::testing::Test {
protected:
    FakeTraceServices services;
    FakeMaterialLayer layer;
    FakeMaterial opaque{true};
    FakeMaterial clear{false};
};

TEST_F(TriangleTest, SidesAndRayKindsDecideTheHit)
{
    for (const bool opaqueMaterial : {true, false}) {
        for (const auto& corners : kShapes) {
            Shape shape(corners);
            // The material must not change whether the triangle is hit, only whether the ray
            // counts as blocked, so the table's expectations hold for both.
            layer.Assign(*shape.mesh, opaqueMaterial ? opaque : clear);
            for (const Case& c : kCases) {
                SCOPED_TRACE(c.name);
                shape.mesh->SetDoubleSided(c.doubleSided);
                const auto ray = shape.RayFor(c);
                EXPECT_EQ(shape.mesh->Intersect(*ray), c.hits);
                EXPECT_EQ(ray->hitPrimitive != nullptr, c.hits);
                if (!c.hits)
                    continue;
                EXPECT_EQ(ray->hitObject, static_cast<Intersectable*>(shape.mesh.Get()));
                EXPECT_NEAR(ray->hitDistance, 2.0f, 1e-5f);
                EXPECT_NEAR(ray->surfaceParameter.x, 0.25f, 1e-5f);
                EXPECT_NEAR(ray->surfaceParameter.y, 0.3f, 1e-5f);
                // An eye ray that hits an opaque triangle is still not blocked: that takes an
                // any-hit kind as well as an opaque material.
                EXPECT_EQ(IsBlocked(*ray), ray->IsAnyHit() && opaqueMaterial);
            }
        }
    }
}

// Each group of four cases as one packet: the SSE test, its scalar form and
// the packet traversal of the mesh tree agree with the single-ray test.
TEST_F(TriangleTest, PacketsAgreeWithSingleRays)
{
    constexpr std::size_t kCount = std::size(kCases);
    for (const auto& corners : kShapes) {
        Shape shape(corners);
        layer.Assign(*shape.mesh, opaque);
        for (const bool doubleSided : {false, true}) {
            // The loop's flag replaces the one in each case, so the table's hits column does not
            // apply here. The expected rays are traced under the same flag and give the answer
            // instead.
            shape.mesh->SetDoubleSided(doubleSided);
            for (std::size_t first = 0; first < kCount; ++first) {
                std::array<std::unique_ptr<Ray>, 4> expected, sse, scalar, tree;
                for (std::size_t i = 0; i < 4; ++i) {
                    // Stepping the start by one through all eleven cases puts each case into each
                    // of the four entries once. The group starting at 9 wraps round to cases 9,
                    // 10, 0 and 1.
                    const Case& c = kCases[(first + i) % kCount];
                    expected[i] = shape.RayFor(c);
                    sse[i] = shape.RayFor(c);
                    scalar[i] = shape.RayFor(c);
                    tree[i] = shape.RayFor(c);
                    shape.mesh->Intersect(*expected[i]);
                }
                const auto packetOf = [](std::array<std::unique_ptr<Ray>, 4>& rays) {
                    return RayPacket4(rays[0].get(), rays[1].get(), rays[2].get(), rays[3].get(), true);
                };

                RayPacket4 ssePacket = packetOf(sse);
                // Must run before Prepare, while the mesh has no tree and tests its triangle
                // directly.
                shape.mesh->IntersectPacket(ssePacket);
                ssePacket.Store();

                RayPacket4 scalarPacket = packetOf(scalar);
                const TrianglePacketState state = MakeTrianglePacketState(scalarPacket, *shape.mesh);
                // The mesh has one triangle, so its first record is all there is to test.
                ScalarPacket::IntersectTrianglePacket(shape.mesh->GetMeshData().records[0], scalarPacket, state);
                scalarPacket.Store();

                shape.mesh->Prepare();
                RayPacket4 treePacket = packetOf(tree);
                shape.mesh->IntersectPacket(treePacket);
                treePacket.Store();
                // Drops the tree again, so the next round's reference and SSE rays do not go
                // through it.
                shape.mesh->ChildChanged();

                for (std::size_t i = 0; i < 4; ++i) {
                    const std::string name = kCases[(first + i) % kCount].name;
                    ExpectSameHit(*sse[i], *expected[i], "sse: " + name);
                    ExpectSameHit(*scalar[i], *expected[i], "scalar: " + name);
                    ExpectSameHit(*tree[i], *expected[i], "tree: " + name);
                }
            }
        }
    }
}

// The unit triangle is hit at exactly t = 1 from (0.25, 0.25, 1).
TEST_F(TriangleTest, DistanceLimits)
{
    const auto mesh = UpdatedMesh(UnitTriangle());
    MeshTriangle& triangle = mesh->GetMeshData().triangles[0];
    struct Limit {
        const char* name;
        float minDistance;
        float maxDistance;
        bool earlierHit;
        float hitDistance;
        bool hits;
    };
    // The accepted range excludes the minimum, includes the maximum and excludes the current hit.
    // With the triangle at t = 1, a minimum of 1 misses, a maximum of 1 hits, and a current hit at
    // 1 stays, so of two equally distant triangles the first one found is kept.
    const Limit limits[] = {
        {"open range", 0.0f, kRayInfinity, false, kRayInfinity, true},
        {"exactly at tmin", 1.0f, kRayInfinity, false, kRayInfinity, false},
        {"just beyond tmin", 0.999f, kRayInfinity, false, kRayInfinity, true},
        {"exactly at tmax", 0.0f, 1.0f, false, kRayInfinity, true},
        {"beyond tmax", 0.0f, 0.999f, false, kRayInfinity, false},
        {"at the current hit", 0.0f, kRayInfinity, true, 1.0f, false},
        {"behind the current hit", 0.0f, kRayInfinity, true, 1.001f, true},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        auto ray = MakeRay(RayKind::Eye, {0.25f, 0.25f, 1.0f}, {0, 0, -1}, limit.minDistance, limit.maxDistance);
        ray->hitDistance = limit.hitDistance;
        // The earlier hit names the very triangle under test. It must still be hit when the
        // recorded distance is 1.001, so only the distance decides and not the primitive already
        // recorded.
        if (limit.earlierHit) {
            ray->hitObject = mesh.Get();
            ray->hitPrimitive = &triangle;
        }
        EXPECT_EQ(mesh->Intersect(*ray), limit.hits);
        // A miss must leave the distance as it was set above.
        EXPECT_EQ(ray->hitDistance, limit.hits ? 1.0f : limit.hitDistance);
    }
}

TEST_F(TriangleTest, ARayNeverHitsTheTriangleItLeaves)
{
    // Two stacked triangles, both facing +z.
    auto mesh = UpdatedMesh(MeshMessage({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, -1}, {0, 1, -1}},
                                        {Face(0, 1, 2), Face(3, 4, 5)}));
    auto& triangles = mesh->GetMeshData().triangles;
    for (const bool packet : {false, true}) {
        SCOPED_TRACE(packet ? "packet" : "single");
        // Only the first ray leaves the upper triangle; the second leaves the
        // lower one, the others nothing of this mesh.
        std::array<std::unique_ptr<Ray>, 4> rays;
        for (auto& ray : rays)
            ray = MakeRay(RayKind::Eye, {0.25f, 0.25f, 1.0f}, {0, 0, -1});
        // The starting triangle is recognised by object and primitive, not by distance: these rays
        // begin at z = 1, well away from it.
        rays[0]->originObject = mesh.Get();
        rays[0]->originPrimitive = &triangles[0];
        rays[1]->originObject = mesh.Get();
        rays[1]->originPrimitive = &triangles[1];
        if (packet) {
            RayPacket4 p(rays[0].get(), rays[1].get(), rays[2].get(), rays[3].get(), false);
            mesh->IntersectPacket(p);
            p.Store();
        } else {
            for (auto& ray : rays)
                mesh->Intersect(*ray);
        }
        // With the upper triangle skipped, the ray from z = 1 goes on to the lower one at z = -1,
        // a distance of 2.
        EXPECT_EQ(rays[0]->hitPrimitive, &triangles[1]);
        EXPECT_FLOAT_EQ(rays[0]->hitDistance, 2.0f);
        // Skipping the lower triangle changes nothing for the second ray, since the upper one is
        // nearer. In a packet this also shows that the first ray's exclusion does not spread to
        // its neighbours.
        for (std::size_t i = 1; i < 4; ++i)
            EXPECT_EQ(rays[i]->hitPrimitive, &triangles[0]);
    }
}

TEST_F(TriangleTest, RaysAlongThePlaneNeverHit)
{
    const auto mesh = UpdatedMesh(UnitTriangle());
    for (const float height : {0.0f, 1e-4f, -1e-4f}) {
        // The line y = 0.25 crosses the triangle's area, and a minimum of minus infinity lets
        // negative distances through, so the miss has to come from the direction. Solving for t
        // would divide by zero: 0/0 at height 0, an infinity at the other two heights.
        auto ray = MakeRay(RayKind::Eye, {-1.0f, 0.25f, height}, {1, 0, 0}, -kRayInfinity);
        EXPECT_FALSE(mesh->Intersect(*ray)) << height;
    }
}

} // namespace
