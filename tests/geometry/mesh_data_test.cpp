/*
 * Checks how a polygon mesh message becomes triangles, corner tangents and intersection records,
 * and what happens to faces that are malformed, degenerate or claimed twice. Most of the data
 * comes by one of two routes: Fill turns a message into bare MeshData, to which BuildRecords then
 * adds the records, while UpdatedMesh yields a mesh node whose data already holds them. The last
 * test starts from points alone and adds a triangle fan. Two tests use a grid large enough for the
 * worker threads and compare the outcome with triangles or records made one at a time.
 */
#include "geometry/MeshData.h"

#include "MeshFixtures.h"
#include "geometry/MeshFromBody.h"
#include "geometry/VectorChecks.h"
#include "interface/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Orvex;
using namespace test;

namespace {

// The third component is 1 at each corner, so weighting by it during projection makes no
// difference between corners.
Interface::Point3 T(float u, float v) { return {u, v, 1.0f}; }

// Two triangles over the unit square in z = 0, sharing the edge (1, 2), with
// one texture channel whose mapping runs along x on the first face and along
// y on the second.
Interface::PolygonMesh TexturedSquare(std::uint32_t firstGroups, std::uint32_t secondGroups)
{
    Interface::PolygonMesh message = MeshMessage({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                                 {Face(0, 1, 2), Face(1, 3, 2)});
    message.textureChannels = {{T(0, 0), T(1, 0), T(0, 1), T(0, 0), T(1, 0), T(0, 1)}};
    // The second face reads its own three coordinates: point 1 gets (1, 0), point 3 gets (0, 1)
    // and point 2 gets (0, 0). Going from point 2 to point 1 raises u from 0 to 1 while v stays 0,
    // which is why its u grows along (1, -1, 0).
    message.textureFaces = {{Face(0, 1, 2), Face(4, 5, 3)}};
    message.smoothingGroups = {firstGroups, secondGroups};
    return message;
}

// Works on bare data, without a scene node. The returned MeshFaces holds the number of dropped
// faces and, for each face of the message, its triangle index or kDroppedFace.
MeshFaces Fill(MeshData& data, const Interface::Mesh& body) { return FillMeshData(data, body); }

// One bad index of any kind drops the whole face. Against four points, four normals and four
// coordinates, face 1 names point 4, face 2 a huge point index, face 4 normal 9 and face 5
// coordinate 4, while face 7 has no normal face. The survivors 0, 3 and 6 close up to become
// triangles 0, 1 and 2.
TEST(MeshData, FacesNamingIndicesOutOfRangeAreDropped)
{
    // Faces 0, 3 and 6 are sound; every other one names something that is not there.
    Interface::PolygonMesh message =
        MeshMessage({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                    {Face(0, 1, 2), Face(0, 1, 4), Face(0xFFFFFFFFu, 1, 2), Face(1, 3, 2), Face(0, 1, 2),
                     Face(0, 1, 2), Face(1, 3, 2), Face(0, 1, 2)});
    message.normals = {P3({0, 0, 1}), P3({0, 0, 1}), P3({0, 0, 1}), P3({0, 0, 1})};
    message.normalFaces = {Face(0, 1, 2), Face(0, 1, 2), Face(0, 1, 2), Face(1, 3, 2),
                           Face(0, 9, 2), Face(0, 1, 2), Face(1, 3, 2)}; // none for face 7
    // The second channel has neither coordinates nor faces. That is no reason to drop a face, or
    // nothing would survive.
    message.textureChannels = {{T(0, 0), T(1, 0), T(0, 1), T(1, 1)}, {}};
    message.textureFaces = {{Face(0, 1, 2), Face(0, 1, 2), Face(0, 1, 2), Face(1, 3, 2), Face(0, 1, 2),
                             Face(0, 1, 4), Face(1, 3, 2), Face(0, 1, 2)},
                            {}};
    message.smoothingGroups = {1}; // the others default to 0
    using SubMesh = Interface::PolygonMesh::SubMesh;
    SubMesh claims;
    claims.address = 77;
    claims.channel = 2;
    // These are face numbers of the message, not triangle numbers: 3 and 6 must land on triangles
    // 1 and 2. Face 1 was dropped and 100 is past the eight faces, so these two make up the
    // ignored count in the log.
    claims.faceIndices = {3, 1, 6, 100};

    message.subMeshes = {claims};
    // The capture has to exist before the mesh is built, since the report is written during that
    // step.
    const testing_support::LogCapture log;
    auto mesh = UpdatedMesh(message);

    const MeshData& data = mesh->GetMeshData();
    ASSERT_EQ(data.triangles.size(), 3u);
    EXPECT_EQ(data.triangles[0].GetCorners(), (CornerIndices{0, 1, 2}));
    EXPECT_EQ(data.triangles[1].GetCorners(), (CornerIndices{1, 3, 2}));
    EXPECT_EQ(data.triangles[2].GetCorners(), (CornerIndices{1, 3, 2}));
    EXPECT_FALSE(data.triangles[0].HasSubMaterial());
    EXPECT_TRUE(data.triangles[1].HasSubMaterial());
    EXPECT_TRUE(data.triangles[2].HasSubMaterial());
    EXPECT_EQ(data.triangles[2].GetSubMeshAddress(), 77);
    EXPECT_EQ(data.records.size(), 3u);
    EXPECT_NE(log.Text().find("Polygon mesh 10: dropped 5 of 8 faces naming indices out of range, "
                              "ignored 2 sub-mesh face indices out of range\n"),
              std::string::npos)
        << log.Text();

    // What is left is intersected as usual, and reads only what is there.
    for (const Vector2 at : {Vector2{0.25f, 0.2f}, Vector2{0.75f, 0.6f}}) {
        // The rays drop straight down from z = 1. The first meets the square where x + y is 0.45,
        // inside triangle 0; the second where it is 1.35, beyond the shared edge and so in the
        // other half.
        auto ray = MakeRay(RayKind::Eye, {at.x, at.y, 1.0f}, {0, 0, -1});
        EXPECT_TRUE(mesh->Intersect(*ray));
        const Primitive& hit = *ray->hitPrimitive;
        const Vector2 uv = ray->surfaceParameter;
        EXPECT_EQ(hit.GetShadingNormal(uv), (Normal{0, 0, 1}));
        EXPECT_TRUE(IsFiniteVector(hit.GetSmoothTangent(uv, 0)));
        EXPECT_EQ(hit.GetTextureCoordinate(uv, 1), (Vector3{uv.x, uv.y, 0})); // a channel without coordinates
    }
}

TEST(MeshData, ASoundMeshLogsNothing)
{
    const testing_support::LogCapture log;
    const auto mesh = UpdatedMesh(TexturedSquare(0, 0));
    // Only the start of the drop report is searched for, so unrelated log output does not fail the
    // test.
    EXPECT_EQ(log.Text().find("Polygon mesh"), std::string::npos);
}

TEST(MeshData, CornerTangentsBlendOnlyAcrossSharedSmoothingBits)
{
    struct Groups {
        std::uint32_t first;
        std::uint32_t second;
        bool blended;
    };
    // Blending needs a common bit: 0 & 0 and 1 & 2 are both 0, while 1 & 3 is 1. Two faces in
    // group 0 therefore stay separate even though their groups are equal.
    for (const Groups g : {Groups{0, 0, false}, Groups{1, 2, false}, Groups{1, 3, true}}) {
        SCOPED_TRACE(testing::Message() << g.first << " and " << g.second);
        MeshData data;
        Fill(data, TexturedSquare(g.first, g.second));
        const auto& tangents = data.cornerTangents[0];
        // There is one tangent per corner of each triangle, three in a row, so entry 3 * t + c
        // belongs to corner c of triangle t. Point 1 shows up twice, as entry 1 and as entry 3.
        ASSERT_EQ(tangents.size(), 6u);
        // The first face's u grows along +x, the second face's along (1, -1, 0).
        const Vector3 firstFace{1, 0, 0};
        EXPECT_EQ(tangents[0], firstFace); // point 0 lies on the first face only
        const Vector3 shared = tangents[1]; // point 1 lies on both faces
        if (g.blended) {
            // Adding (1, 0, 0) and (1, -1, 0) gives a unit y of about -0.45, or about -0.38 if
            // both are made unit length first. The bound accepts either weighting and only rules
            // out an unblended tangent.
            EXPECT_GT(std::fabs(shared.y), 0.1f);
            EXPECT_NEAR(Length(shared), 1.0f, 1e-6f);
            EXPECT_EQ(tangents[3], shared); // the second face's view of point 1
        } else {
            EXPECT_EQ(shared, firstFace);
            EXPECT_NE(tangents[3], firstFace);
        }
    }
}

// Here the channel has a coordinate but no faces to refer to it, and lookups give zero. A channel
// with no coordinates at all instead falls back to the surface parameter, as the first test shows.
TEST(MeshData, AChannelWithoutCornersGivesNoTangentsAndZeroCoordinates)
{
    Interface::PolygonMesh message = TexturedSquare(0, 0);
    message.textureChannels.push_back({T(5, 5)});
    message.textureFaces.push_back({});
    MeshData data;
    Fill(data, message);
    // The channel still takes up an entry, so channel numbers and positions in cornerTangents stay
    // in step.
    ASSERT_EQ(data.cornerTangents.size(), 2u);
    EXPECT_TRUE(data.cornerTangents[1].empty());
    const MeshTriangle& triangle = data.triangles[0];
    EXPECT_EQ(triangle.GetTextureCoordinate({0.2f, 0.3f}, 1), (Vector3{0, 0, 0}));
    EXPECT_EQ(triangle.GetTextureDifferenceU(1), (Vector3{0, 0, 0}));
}

// Sub-meshes are applied in list order. Both claim face 1, so it ends with the second one's
// address and channel, while face 0 keeps the first one's.
TEST(MeshData, ALaterSubMeshClaimWinsAndIndicesAreCutTo16Bits)
{
    Interface::PolygonMesh message = TexturedSquare(0, 0);
    Interface::PolygonMesh::SubMesh first, second;
    first.address = 5;
    first.channel = 1;
    first.faceIndices = {0, 1};
    second.address = 6;
    second.channel = 40000;
    second.faceIndices = {1};
    message.subMeshes = {first, second};
    const auto mesh = UpdatedMesh(message);
    const auto& triangles = mesh->GetMeshData().triangles;
    EXPECT_EQ(triangles[0].GetSubMeshAddress(), 5);
    EXPECT_EQ(triangles[0].GetSubMaterialIndex(), 1);
    EXPECT_EQ(triangles[1].GetSubMeshAddress(), 6);
    // 40000 does not fit a signed 16-bit value and wraps to -25536.
    EXPECT_EQ(triangles[1].GetSubMaterialIndex(), static_cast<std::int16_t>(40000 - 65536));
}

// Face (0, 1, 4) has two corners at the same position and face (0, 1, 3) has three on one line.
// Both stay in the triangle list, so triangle numbers do not shift; they are only left out of the
// records.
TEST(MeshData, DegenerateTrianglesGetNoRecord)
{
    const auto mesh = UpdatedMesh(MeshMessage({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, 0}, {3, 0, 0}},
                                              {Face(0, 1, 4), Face(0, 1, 3), Face(0, 2, 1)}));
    const MeshData& data = mesh->GetMeshData();
    EXPECT_EQ(data.triangles.size(), 3u);
    ASSERT_EQ(data.records.size(), 1u);
    const MeshTriangleRecord& record = data.records[0];
    // A record refers to its triangle by address, so the triangle list must not be reallocated
    // while records exist.
    EXPECT_EQ(record.triangle, &data.triangles[2]);
    // Its normal points along -z.
    EXPECT_EQ(record.Axis(), 2);
    EXPECT_NE(record.flags & MeshTriangleRecord::kFlipped, 0);
    EXPECT_NE(record.flags & MeshTriangleRecord::kAxisAligned, 0);
    // The unused point (3, 0, 0) widens the bounds too.
    EXPECT_EQ(data.bounds.max.x, 3.0f);
}

// A grid big enough to be built on the worker team, with a degenerate face every seventh
// one: its records equal, field by field and in order, those of one pass over the triangles.
// A bumpy 80 x 80 grid of points, two faces per cell, past the size that is built on the
// workers; `odd` makes every seventh face, from the fourth, what it returns.
template <class OddFace>
Interface::PolygonMesh BigGrid(OddFace odd)
{
    constexpr std::uint32_t side = 80;
    std::vector<Point> points;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            points.push_back({static_cast<float>(x), static_cast<float>(y), 0.25f * static_cast<float>((x * y) % 5)});
    std::vector<Interface::IndexTriple> faces;
    for (std::uint32_t y = 0; y + 1 < side; ++y)
        for (std::uint32_t x = 0; x + 1 < side; ++x) {
            const std::uint32_t c = y * side + x;
            // The condition is tested before a cell's first face, when the count is even, so it
            // holds at 10, 24, 38 and so on.
            faces.push_back(faces.size() % 7 == 3 ? odd(c) : Face(c, c + 1, c + side));
            faces.push_back(Face(c + 1, c + side + 1, c + side));
        }
    // 79 x 79 cells with two faces each give 12482. The check guards the purpose of the grid: a
    // smaller one would still pass the tests but no longer reach the workers.
    EXPECT_GT(faces.size(), 8192u);
    return MeshMessage(points, faces);
}

TEST(MeshData, TrianglesOfABigMeshGetTheirOwnEdgesAndNormals)
{
    // The odd faces name a point that is not there, so the triangles after them move down.
    const Interface::PolygonMesh message = BigGrid([](std::uint32_t c) { return Face(c, 0xFFFFFFFFu, c + 1); });
    MeshData built;
    const MeshFaces faces = Fill(built, message);
    ASSERT_GT(faces.dropped, 0u);
    ASSERT_EQ(built.triangles.size(), message.faces.size() - faces.dropped);
    for (std::size_t f = 0; f < message.faces.size(); ++f) {
        // Faces and triangles are numbered differently once something is dropped, so the map is
        // needed to pair them.
        const std::uint32_t t = faces.triangleOfFace[f];
        if (t == kDroppedFace)
            continue;
        const MeshTriangle& triangle = built.triangles[t];
        // A triangle constructed singly from the same data and index serves as the reference.
        // Edges or normals written to a neighbour's slot during the parallel fill would show up as
        // a difference.
        const MeshTriangle alone(built, t, triangle.GetCorners(), triangle.GetNormalCorners());
        ASSERT_EQ(triangle.GetCorners(), (CornerIndices{message.faces[f].a, message.faces[f].b, message.faces[f].c}));
        EXPECT_EQ(*triangle.GetEdge(0), *alone.GetEdge(0)) << f;
        EXPECT_EQ(*triangle.GetEdge(1), *alone.GetEdge(1)) << f;
        EXPECT_EQ(triangle.GetFaceNormal(), alone.GetFaceNormal()) << f;
        EXPECT_NE(triangle.GetFaceNormal(), Vector3{}) << f;
    }
}

TEST(MeshData, RecordsOfABigMeshFollowTheTrianglesInOrder)
{
    // The odd faces are degenerate and get no record.
    const Interface::PolygonMesh message = BigGrid([](std::uint32_t c) { return Face(c, c + 1, c); });

    MeshData built;
    Fill(built, message);
    built.BuildRecords();

    MeshData expected;
    // The reference gets its own data because Prepare changes the triangles; sharing them would
    // let one pass hide errors of the other.
    Fill(expected, message);
    EdgeMarginTerms largest{0.0f, 0.0f};
    std::vector<MeshTriangleRecord> records;
    for (MeshTriangle& triangle : expected.triangles) {
        if (!triangle.IsValid())
            continue;
        // Each valid triangle is prepared before its record is made from it, and the margin terms
        // are folded in from zero as running maxima.
        triangle.Prepare();
        records.push_back(MakeTriangleRecord(triangle));
        const EdgeMarginTerms terms = MarginTermsOf(records.back());
        largest.corner = std::fmax(largest.corner, terms.corner);
        largest.edges = std::fmax(largest.edges, terms.edges);
    }
    // Makes sure some triangles really were skipped, otherwise the ordering across gaps would go
    // untested.
    ASSERT_LT(records.size(), expected.triangles.size());

    ASSERT_EQ(built.records.size(), records.size());
    for (std::size_t j = 0; j < records.size(); ++j) {
        const MeshTriangleRecord& a = built.records[j];
        const MeshTriangleRecord& b = records[j];
        // The two sets of records point into different lists, so offsets are compared rather than
        // addresses.
        ASSERT_EQ(a.triangle - built.triangles.data(), b.triangle - expected.triangles.data()) << j;
        EXPECT_EQ((std::array{a.nu, a.nv, a.au, a.av, a.b1u, a.b1v, a.b2u, a.b2v, a.nd}),
                  (std::array{b.nu, b.nv, b.au, b.av, b.b1u, b.b1v, b.b2u, b.b2v, b.nd}))
            << j;
        EXPECT_EQ(a.flags, b.flags) << j;
        EXPECT_EQ(a.triangle->GetDominantAxis(), b.triangle->GetDominantAxis()) << j;
        EXPECT_EQ(a.triangle->GetTangent({}, 0), b.triangle->GetTangent({}, 0)) << j;
    }
    EXPECT_EQ(built.largestMarginTerms.corner, largest.corner);
    EXPECT_EQ(built.largestMarginTerms.edges, largest.edges);
}

TEST(MeshData, BuildingATriangleFanReportsOneChange)
{
    struct Parent : Group {
        void NodeChildChanged() override { ++changes; }
        int changes = 0;
    };
    auto parent = MakeNode<Parent>();
    auto mesh = MakeNode<PolygonMesh>(std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 2, 0}, {0, 1, 0}});
    parent->AddChild(*mesh);
    // Clears whatever was counted while the scene was put together, so the count below covers the
    // build alone.
    parent->changes = 0;
    SceneNode::CachesRebuilt();

    // Five corners fan out from the first into 5 - 2 = 3 triangles: (0, 1, 2), (0, 2, 3) and (0,
    // 3, 4).
    const std::uint32_t pentagon[] = {0, 1, 2, 3, 4};
    mesh->BuildTriangles(pentagon);
    EXPECT_EQ(parent->changes, 1);
    const auto& triangles = mesh->GetMeshData().triangles;
    ASSERT_EQ(triangles.size(), 3u);
    EXPECT_EQ(triangles[1].GetCorners(), (CornerIndices{0, 2, 3}));

    // Two indices make no triangle. The call leaves the existing three in place and reports no
    // change.
    const std::uint32_t edge[] = {0, 1};
    mesh->BuildTriangles(edge);
    EXPECT_EQ(triangles.size(), 3u);
    EXPECT_EQ(parent->changes, 1);

    // With five points the last valid index is 4, so 5 throws.
    const std::uint32_t outside[] = {0, 1, 5};
    EXPECT_THROW(mesh->BuildTriangles(outside), std::out_of_range);
}

} // namespace
