#include "geometry/MeshTriangle.h"

#include "MeshFixtures.h"
#include "geometry/MeshData.h"
#include "geometry/MeshFromBody.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace Orvex;
using namespace test;

namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// The triangle (0, 0, 0), (2, 0, 0), (0, 1, 0) with corner normals, texture
// channel 0 mapped u = x, v = y with q = 1, 2, 4 at the corners, and channel 1
// with one coordinate for every corner (a degenerate mapping).
class TexturedTriangle : public ::testing::Test {
protected:
    TexturedTriangle()
    {
        Interface::PolygonMesh message = MeshMessage({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {Face(0, 1, 2)});
        message.normals = {P3({0, 0, 1}), P3({1, 0, 1}), P3({0, 1, 1})};
        message.normalFaces = {Face(0, 1, 2)};
        message.textureChannels = {{{0, 0, 1}, {2, 0, 2}, {0, 1, 4}}, {{3, 3, 1}}};
        message.textureFaces = {{Face(0, 1, 2)}, {Face(0, 0, 0)}};
        FillMeshData(data, message);
        data.BuildRecords();
    }

    const MeshTriangle& Triangle() const { return data.triangles[0]; }

    MeshData data;
};

TEST_F(TexturedTriangle, PositionsNormalsAndDifferences)
{
    const Vector2 uv{0.25f, 0.5f};
    ExpectNear(Triangle().GetPosition(uv), {0.5f, 0.5f, 0});
    ExpectNear(Triangle().GetShadingNormal(uv), {0.25f, 0.5f, 1});
    EXPECT_EQ(Triangle().GetGeometricNormal(), (Normal{0, 0, 1}));
    EXPECT_EQ(Triangle().GetPositionDifferenceU(), (Vector3{2, 0, 0}));
    EXPECT_EQ(Triangle().GetPositionDifferenceV(), (Vector3{0, 1, 0}));
    EXPECT_EQ(Triangle().GetNormalDifferenceU(), (Normal{1, 0, 0}));
    EXPECT_EQ(Triangle().GetNormalDifferenceV(), (Normal{0, 1, 0}));
    EXPECT_EQ(*Triangle().GetEdge(0), (Vector3{2, 0, 0}));
    EXPECT_EQ(*Triangle().GetEdge(1), (Vector3{0, 1, 0}));
    EXPECT_EQ(*Triangle().GetEdge(2), (Vector3{0, 0, 2}));
}

TEST_F(TexturedTriangle, TextureCoordinatesPerChannel)
{
    const Vector2 uv{0.25f, 0.5f};
    ExpectNear(Triangle().GetTextureCoordinate(uv, 0), {0.5f, 0.5f, 0.25f + 0.5f + 2.0f});
    // Perspective-correct: the q-weighted mean of the corners, divided by the mean q.
    const float q = 0.25f * 1 + 0.25f * 2 + 0.5f * 4;
    ExpectNear(Triangle().GetProjectedTextureCoordinate(uv, 0), {0.25f * 2 * 2 / q, 0.5f * 4 / q, 1});
    // Beyond the channels: the surface parameter itself.
    EXPECT_EQ(Triangle().GetTextureCoordinate(uv, 2), (Vector3{0.25f, 0.5f, 0}));
    EXPECT_EQ(Triangle().GetProjectedTextureCoordinate(uv, 2), (Vector3{0.25f, 0.5f, 0}));
    EXPECT_EQ(Triangle().GetTextureDifferenceU(0), (Vector3{2, 0, 1}));
    EXPECT_EQ(Triangle().GetTextureDifferenceV(0), (Vector3{0, 1, 3}));
}

TEST_F(TexturedTriangle, TangentsFollowTheFirstCoordinate)
{
    // u = x grows along +x at rate 1; without a channel the rate is that of u
    // over the first edge, 1 / 2 per unit of x.
    ExpectNear(Triangle().GetTangent({}, 0), {1, 0, 0});
    ExpectNear(Triangle().GetTangent({}, 2), {0.5f, 0, 0});
    ExpectNear(Triangle().GetSmoothTangent({0.2f, 0.2f}, 0), {1, 0, 0});
    // Channel 1 maps every corner to one point: its non-finite corner
    // tangents give way to the unit first edge.
    ExpectNear(Triangle().GetSmoothTangent({0.2f, 0.2f}, 1), {1, 0, 0});
}

TEST_F(TexturedTriangle, PlaneParameterOfALine)
{
    const BasicRay line{{1.0f, 0.25f, 3.0f}, {0, 0, -2}};
    const Vector2 uv = Triangle().GetPlaneParameter(line);
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_FLOAT_EQ(uv.y, 0.25f);
    // Outside the triangle it is not clamped; along the plane it is made finite.
    EXPECT_FLOAT_EQ(Triangle().GetPlaneParameter({{4.0f, 0, 1}, {0, 0, 1}}).x, 2.0f);
    const Vector2 along = Triangle().GetPlaneParameter({{1.0f, 0.25f, 1.0f}, {1, 0, 0}});
    EXPECT_TRUE(std::isfinite(along.x) && std::isfinite(along.y));
}

TEST(MeshTriangle, WithoutNormalsTheShadingNormalIsTheFaceNormal)
{
    MeshData data;
    FillMeshData(data, MeshMessage({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {Face(0, 1, 2)}));
    const MeshTriangle& triangle = data.triangles[0];
    EXPECT_EQ(triangle.GetShadingNormal({0.3f, 0.3f}), (Normal{0, 0, -1}));
    EXPECT_EQ(triangle.GetNormalDifferenceU(), (Normal{}));
    EXPECT_EQ(triangle.GetNormalDifferenceV(), (Normal{}));
}

} // namespace
