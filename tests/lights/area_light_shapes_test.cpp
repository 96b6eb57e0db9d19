/*
 * Builds the area-light shapes from small sizes and compares their areas, sampled points and
 * errors with values worked out by hand. Most samples pass their own pair of numbers between -0.5
 * and 0.5, so the checks need not depend on a random position. Points are given in the light's
 * local space, where the rectangle shines towards negative z.
 */
#include "lights/AreaLightShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

using namespace Orvex;

namespace {

TEST(AreaLightShapes, Rectangle)
{
    const RectangularAreaImpl rectangle(2, 4, 0);
    EXPECT_TRUE(rectangle.HasArea());
    EXPECT_EQ(rectangle.GetArea(), 8.0f);
    // The rectangle's own plane still counts as lit; a point just behind it, at z = 0.1, does not.
    EXPECT_TRUE(rectangle.IlluminatesPoint({0, 0, 0}));
    EXPECT_FALSE(rectangle.IlluminatesPoint({0, 0, 0.1f}));
    // The pair is scaled by the two sizes: -0.5 * 2 = -1 and -0.5 * 4 = -2, which is a corner.
    EXPECT_EQ(rectangle.GetRandomPoint({}, {-0.5f, -0.5f}), (Point{-1, -2, 0}));
    const Point origin = rectangle.GetRandomPhotonOrigin();
    EXPECT_LE(std::fabs(origin.x), 1.0f);
    EXPECT_LE(std::fabs(origin.y), 2.0f);
    EXPECT_FALSE(RectangularAreaImpl(0, 0, 0).HasArea());
    EXPECT_NE(rectangle.CreateEmitterGeometry(), nullptr);
}

TEST(AreaLightShapes, SphereSamplesTheVisibleCapOrTheWholeSphere)
{
    // The argument is the diameter, so the radius is 1. The expected area is that of the disc, pi
    // * 1², not the surface 4 * pi.
    const SphericalAreaImpl sphere(2);
    EXPECT_NEAR(sphere.GetArea(), 3.1415927f, 1e-6f);
    // 1.000001 from the centre: within 1e-5 of r², treated as inside.
    const Vector3 near{0, 0, 1.000001f};
    // IlluminatesPoint takes the shading point, GetRandomPoint the vector from that point to the
    // centre, hence the minus sign.
    EXPECT_FALSE(sphere.IlluminatesPoint(-near));
    std::set<bool> sides;
    for (const Vector2 uv : {Vector2{-0.5f, 0}, Vector2{0.4f, 0.3f}, Vector2{0, -0.2f}}) {
        const Point inside = sphere.GetRandomPoint(near, uv);
        EXPECT_NEAR(Length(inside), 1.0f, 1e-5f);
        sides.insert(inside.z > 0.0f);
    }
    EXPECT_EQ(sides.size(), 2u); // both halves, not only the cap facing the point

    const Vector3 far{0, 0, 5}; // the shading point lies at (0, 0, -5)
    EXPECT_TRUE(sphere.IlluminatesPoint(-far));
    for (const Vector2 uv : {Vector2{-0.5f, -0.5f}, Vector2{0.49f, 0.2f}, Vector2{0, 0}}) {
        const Point p = sphere.GetRandomPoint(far, uv);
        EXPECT_NEAR(Length(p), 1.0f, 1e-4f);
        // Seen from distance 5, the visible cap ends at z = -1/5, so every sample must have a
        // negative z.
        EXPECT_LT(p.z, 0.0f);
    }
}

TEST(AreaLightShapes, BoxPicksFacesByArea)
{
    const RectangularCuboidAreaImpl flat(1, 2, 0);
    // The two 1 x 2 faces give 4; the four sides have no height and add nothing.
    EXPECT_EQ(flat.GetArea(), 4.0f);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(std::fabs(flat.GetRandomPoint({}, {0.25f, 0.25f}).z), 0.0f);

    const RectangularCuboidAreaImpl empty(0, 0, 0);
    EXPECT_FALSE(empty.HasArea());
    // Without any area the six faces share the weight equally, so the first three reach 3/6.
    EXPECT_FLOAT_EQ(empty.GetFaceDistribution().GetCumulativeWeight(2), 0.5f);

    const RectangularCuboidAreaImpl box(2, 2, 2);
    const Point p = box.GetRandomPoint({}, {0.5f, 0.5f});
    EXPECT_EQ(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 1.0f);
    EXPECT_THROW(box.GetRandomPhotonOrigin(), std::runtime_error);
}

TEST(AreaLightShapes, MeshesServeAsGeometryOnly)
{
    Interface::Mesh body;
    body.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    body.normals = {{0, 0, 1}};
    const PolygonMeshAreaImpl mesh(body);
    EXPECT_EQ(mesh.GetEmissionDirection(), (Vector3{0, 0, 1}));
    EXPECT_EQ(PolygonMeshAreaImpl(Interface::Mesh()).GetEmissionDirection(), Vector3());
    // The message is checked as well as the type, which EXPECT_THROW alone would not do.
    try {
        mesh.HasArea();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "HasArea unimplemented for PolygonMeshArea");
    }
    EXPECT_THROW(mesh.GetRandomPoint({}, {}), std::runtime_error);
    EXPECT_NE(mesh.CreateEmitterGeometry(), nullptr);
}

TEST(AreaLightShapes, TheSameShapeIsOneOfTheSameClassAndValues)
{
    EXPECT_TRUE(SameAreaShape(SphericalAreaImpl(2), SphericalAreaImpl(2)));
    EXPECT_FALSE(SameAreaShape(SphericalAreaImpl(2), SphericalAreaImpl(3)));
    // Equal sizes are not enough: the class must match too.
    EXPECT_FALSE(SameAreaShape(RectangularAreaImpl(1, 1, 1), RectangularCuboidAreaImpl(1, 1, 1)));
    EXPECT_TRUE(SameAreaShape(*MakeAreaLightShape(Interface::CuboidSize{1, 2, 3}), RectangularCuboidAreaImpl(1, 2, 3)));
}

} // namespace
