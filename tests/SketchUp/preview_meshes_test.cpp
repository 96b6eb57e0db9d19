// The preview scene's floor and ball: their counts, shape, orientation, normals, texture
// coordinates and sub-meshes, checked against the shapes they describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "CorvaneRubyExporter/PreviewSceneMeshes.h"

namespace {

using Orvex::Interface::IndexTriple;
using Orvex::Interface::Point3;
using Orvex::Interface::PolygonMesh;

// The meshes store floats; the checks compute in double so that their own rounding stays well
// below the tolerances.
struct Vec {
  double x, y, z;
};
Vec V(const Point3& p) { return {p.x, p.y, p.z}; }
Vec operator-(Vec l, Vec r) { return {l.x - r.x, l.y - r.y, l.z - r.z}; }
double Dot(Vec l, Vec r) { return l.x * r.x + l.y * r.y + l.z * r.z; }
Vec Cross(Vec l, Vec r) { return {l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x}; }
double Length(Vec v) { return std::sqrt(Dot(v, v)); }
// Rounding can push the cosine of two nearly parallel vectors just past 1, where acos gives NaN;
// the clamp prevents that. Neither vector may have zero length.
double AngleDegrees(Vec l, Vec r) {
  return std::acos(std::clamp(Dot(l, r) / (Length(l) * Length(r)), -1.0, 1.0)) * 180 / std::numbers::pi;
}

// The length is twice the area of the triangle and the direction follows its winding, so one value
// serves the tests for area, for flat faces and for orientation.
Vec FaceCross(const PolygonMesh& mesh, const IndexTriple& face) {
  return Cross(V(mesh.points[face.b]) - V(mesh.points[face.a]), V(mesh.points[face.c]) - V(mesh.points[face.a]));
}

// The common shape of both records: per-face lists of one length, set 0 present and empty.
void ExpectListsPerFace(const PolygonMesh& mesh, std::size_t faces) {
  // The list lengths are expectations, but the two channel counts below are assertions, because
  // the lines after them index those lists. A failed assertion leaves only this helper; the
  // calling test goes on.
  EXPECT_EQ(mesh.faces.size(), faces);
  EXPECT_EQ(mesh.normalFaces.size(), faces);
  EXPECT_EQ(mesh.smoothingGroups.size(), faces);
  ASSERT_EQ(mesh.textureChannels.size(), 2u);
  ASSERT_EQ(mesh.textureFaces.size(), 2u);
  EXPECT_TRUE(mesh.textureChannels[0].empty());
  EXPECT_TRUE(mesh.textureFaces[0].empty());
  EXPECT_EQ(mesh.textureFaces[1].size(), faces);
  for (const Point3& uv : mesh.textureChannels[1]) EXPECT_EQ(uv.z, 0);
  for (const IndexTriple& face : mesh.faces)
    for (const std::uint32_t i : {face.a, face.b, face.c}) ASSERT_LT(i, mesh.points.size());
  for (const IndexTriple& face : mesh.normalFaces)
    for (const std::uint32_t i : {face.a, face.b, face.c}) ASSERT_LT(i, mesh.normals.size());
  for (const IndexTriple& face : mesh.textureFaces[1])
    for (const std::uint32_t i : {face.a, face.b, face.c}) ASSERT_LT(i, mesh.textureChannels[1].size());
  for (const Point3& normal : mesh.normals) EXPECT_NEAR(Length(V(normal)), 1.0, 1e-6);
}

// Ball profile: distance from the axis, height and texture v of each ring, bottom to top.
struct Ring {
  // v runs from -0.3 at the bottom ring to 1 at the top one.
  double r, z, v;
};
// The values are rounded to four decimals, or five for v, and the tolerances of the tests match
// that. The last ring has radius 0: it is the pole, where the points of the ring fall together.
constexpr std::array<Ring, 27> BallProfile{{{48.2077, -54.8796, -0.30000}, {47.4404, -49.1145, -0.25784},
                                            {47.2004, -48.2354, -0.25123}, {46.7442, -47.5805, -0.24544},
                                            {46.0717, -47.1499, -0.23965}, {45.1831, -46.9435, -0.23304},
                                            {18.5012, -44.4216, -0.03874}, {16.9723, -44.1294, -0.02746},
                                            {16.3726, -43.6297, -0.02180}, {16.7021, -42.9225, -0.01614},
                                            {17.9608, -42.0078, -0.00486}, {23.5698, -39.2165, 0.04056},
                                            {31.7196, -33.7709, 0.11162},  {38.6505, -26.8401, 0.18268},
                                            {44.0961, -18.6902, 0.25374},  {47.8470, -9.6346, 0.32480},
                                            {49.7592, -0.0212, 0.39586},   {49.7592, 9.7805, 0.46692},
                                            {47.8470, 19.3938, 0.53798},   {44.0961, 28.4495, 0.60904},
                                            {38.6505, 36.5993, 0.68010},   {31.7197, 43.5301, 0.75116},
                                            {23.5698, 48.9757, 0.82222},   {14.5142, 52.7266, 0.89328},
                                            {9.7545, 53.9189, 0.92885},    {4.9009, 54.6389, 0.96443},
                                            {0.0000, 54.8796, 1.00000}}};

// The normal given to each point, through the per-face lists.
std::vector<Point3> NormalOfPoint(const PolygonMesh& mesh) {
  // Points and normals are numbered separately, so a point's normal can be found only through the
  // corners of the faces. A point that no face touches would keep the zero vector.
  std::vector<Point3> normals(mesh.points.size(), Point3{0, 0, 0});
  std::map<std::uint32_t, std::uint32_t> numbering;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const std::array<std::uint32_t, 3> points{mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c};
    const std::array<std::uint32_t, 3> numbers{mesh.normalFaces[f].a, mesh.normalFaces[f].b, mesh.normalFaces[f].c};
    for (std::size_t i = 0; i < 3; ++i) {
      // emplace keeps an entry that is already there, so the first normal number seen for a point
      // stays and a later, different one fails the expectation.
      const auto [entry, added] = numbering.emplace(points[i], numbers[i]);
      EXPECT_EQ(entry->second, numbers[i]) << "point " << points[i] << " has two normals";
      normals[points[i]] = mesh.normals[numbers[i]];
    }
  }
  return normals;
}

// googletest makes a new fixture object for each test, so each test builds its own ball. Points
// lie ring by ring from the bottom, 33 to a ring, so column j of ring k is point 33 x k + j.
class BallMesh : public testing::Test {
 protected:
  const std::shared_ptr<PolygonMesh> ball = PreviewScene::MakeBallMesh();
};

TEST_F(BallMesh, HasItsCountsAndOneSubMeshOfEveryFace) {
  EXPECT_EQ(ball->address, 0x1000A);
  // 27 rings of 33 points make 891. The 26 bands between them have 32 cells of two faces, which
  // makes 1664.
  EXPECT_EQ(ball->points.size(), 891u);
  EXPECT_EQ(ball->normals.size(), 891u);
  EXPECT_EQ(ball->textureChannels[1].size(), 891u);
  ExpectListsPerFace(*ball, 1664);
  // Texture coordinates share the numbering of the points, while the normals have their own order.
  EXPECT_EQ(ball->textureFaces[1], ball->faces);
  EXPECT_TRUE(std::all_of(ball->smoothingGroups.begin(), ball->smoothingGroups.end(), [](auto m) { return m == 1; }));
  ASSERT_EQ(ball->subMeshes.size(), 1u);
  EXPECT_EQ(ball->subMeshes[0].address, -1);
  EXPECT_EQ(ball->subMeshes[0].channel, 0u);
  ASSERT_EQ(ball->subMeshes[0].faceIndices.size(), 1664u);
  for (std::size_t i = 0; i < 1664; ++i) EXPECT_EQ(ball->subMeshes[0].faceIndices[i], i);
}

TEST_F(BallMesh, PointsTurnTheProfileClockwiseFromMinusX) {
  for (std::size_t k = 0; k < 27; ++k) {
    for (std::size_t j = 0; j < 33; ++j) {
      const Point3& p = ball->points[33 * k + j];
      // Column 0 is at 180 degrees, on minus x; column 8 is at 90 degrees, on plus y; column 32 is
      // at -180 degrees, back at the start.
      const double phi = (180.0 - 11.25 * j) * std::numbers::pi / 180;
      EXPECT_NEAR(p.x, BallProfile[k].r * std::cos(phi), 1e-4) << k << ", " << j;
      EXPECT_NEAR(p.y, BallProfile[k].r * std::sin(phi), 1e-4) << k << ", " << j;
      EXPECT_NEAR(p.z, BallProfile[k].z, 1e-4) << k << ", " << j;
      const Point3& uv = ball->textureChannels[1][33 * k + j];
      EXPECT_FLOAT_EQ(uv.x, static_cast<float>(1 - j / 32.0));
      EXPECT_NEAR(uv.y, BallProfile[k].v, 5e-5) << k;
    }
    // The seam: the last column is a point of its own at the first one's place.
    EXPECT_EQ(ball->points[33 * k], ball->points[33 * k + 32]);
  }
  EXPECT_FLOAT_EQ(ball->textureChannels[1][0].y, -0.3f);
  EXPECT_FLOAT_EQ(ball->textureChannels[1][890].y, 1.0f);
}

TEST_F(BallMesh, OnlyTheFirstFaceOfEachPoleCellHasNoAreaAndTheRestFaceOutward) {
  const std::vector<Point3> normals = NormalOfPoint(*ball);
  std::vector<std::size_t> flat;
  for (std::size_t f = 0; f < ball->faces.size(); ++f) {
    const IndexTriple& face = ball->faces[f];
    const Vec cross = FaceCross(*ball, face);
    // The points of the pole ring coincide exactly, so the product is exactly zero and no
    // tolerance is needed. Such a face has no direction to compare and is only noted.
    if (Length(cross) == 0) {
      flat.push_back(f);
      continue;
    }
    // Agreement with the normal at all three corners ties the winding to the shading: turning
    // either one round fails.
    for (const std::uint32_t corner : {face.a, face.b, face.c})
      EXPECT_GT(Dot(cross, V(normals[corner])), 0) << "face " << f << " corner " << corner;
  }
  std::vector<std::size_t> expected;
  // Band 25 is the topmost and starts at face 64 x 25 = 1600. The first face of each cell has two
  // corners at the pole, which gives 1600, 1602 and so on up to 1662.
  for (std::size_t j = 0; j < 32; ++j) expected.push_back(64 * 25 + 2 * j);
  EXPECT_EQ(flat, expected);
}

TEST_F(BallMesh, NormalsFollowTheSurfaceAndMirrorAcrossTheSeam) {
  const std::vector<Point3> normals = NormalOfPoint(*ball);
  // Numbered in the order the face list first reaches their point.
  std::uint32_t next = 0;
  for (const IndexTriple& face : ball->normalFaces)
    for (const std::uint32_t n : {face.a, face.b, face.c}) {
      // A normal is either one already seen or exactly the next new number. Reaching 891 at the
      // end shows that no normal is left unused.
      EXPECT_LE(n, next);
      if (n == next) ++next;
    }
  EXPECT_EQ(next, 891u);
  // The pole point of column 0 only touches a face without area.
  EXPECT_EQ(normals[858], (Point3{1, 0, 0}));
  // On the sphere's evenly divided rings the normals point away from its centre; the seam's
  // two columns are smoothed over their own side only.
  for (std::size_t k = 12; k <= 21; ++k)
    for (std::size_t j = 1; j < 32; ++j) {
      // The sphere part has its centre at z = 4.87962, not at the origin. The seam columns 0 and
      // 32 are left out of this loop because their normals lean to one side.
      const Vec radial = V(ball->points[33 * k + j]) - Vec{0, 0, 4.87962};
      EXPECT_LT(AngleDegrees(V(normals[33 * k + j]), radial), 0.5) << k << ", " << j;
    }
  // The ring at the pole is left out, as the normal of its first point is a fixed one. Elsewhere
  // the two seam columns see mirrored surroundings, so only the sign of y differs.
  for (std::size_t k = 0; k < 26; ++k) {
    const Point3& first = normals[33 * k];
    const Point3& last = normals[33 * k + 32];
    EXPECT_NEAR(first.x, last.x, 1e-6) << k;
    EXPECT_NEAR(first.y, -last.y, 1e-6) << k;
    EXPECT_NEAR(first.z, last.z, 1e-6) << k;
  }
}

// Floor grid coordinates along x; along z each is 2.6894 less.
constexpr std::array<double, 18> GridX{-369.388, -354.244, -277.393, -265.866, -189.013, -175.968,
                                       -99.115,  -87.591,  -6.987,   8.156,    85.008,   96.534,
                                       173.387,  186.432,  263.285,  274.809,  355.413,  370.556};

// The grid interval holding `value` along an axis, or -1 outside the square.
int Interval(double value, double shift) {
  // Eighteen grid lines bound 17 intervals. The comparisons are strict, so a value exactly on a
  // line belongs to no interval.
  for (int i = 0; i < 17; ++i)
    if (value > GridX[i] - shift && value < GridX[i + 1] - shift) return i;
  return -1;
}

// 0 black, 1 white, 2 grey, from where a face lies: lines 0, 2, 4, 6 and 8 are black, the
// others grey; the ring is white but where the middle line runs out to the rim.
std::uint64_t ExpectedColour(Vec centre) {
  const int column = Interval(centre.x, 0);
  const int row = Interval(centre.z, 2.6894);
  const auto line = [](int i) { return i % 2 == 0 ? (i / 2 % 2 == 0 ? 0 : 2) : 1; };
  if (column < 0 || row < 0) {
    // Outside the square at least one index is -1. The other one being 8 means the face continues
    // the middle line towards the rim.
    const bool middle = (column == 8 && std::abs(centre.z) > 300) || (row == 8 && std::abs(centre.x) > 300);
    return middle ? 0 : 1;
  }
  const int across = line(column);
  const int along = line(row);
  // Where lines cross, black wins over grey and grey over white, so the order of these two tests
  // matters.
  if (across == 0 || along == 0) return 0;
  if (across == 2 || along == 2) return 2;
  return 1;
}

// The floor lies in the plane y = 0 and faces up along plus y, unlike the ball, whose axis is z.
// It is made of quads, each stored as two faces in a row.
class FloorMesh : public testing::Test {
 protected:
  const std::shared_ptr<PolygonMesh> floor = PreviewScene::MakeFloorMesh();
};

TEST_F(FloorMesh, HasItsCountsAndQuadNormals) {
  EXPECT_EQ(floor->address, 0x10005);
  // 392 points are the 18 x 18 = 324 of the grid and 68 on the outline. 357 quads give 714 faces
  // and, with four normals each, 1428 normals.
  EXPECT_EQ(floor->points.size(), 392u);
  EXPECT_EQ(floor->normals.size(), 1428u);
  EXPECT_EQ(floor->textureChannels[1].size(), 680u);
  ExpectListsPerFace(*floor, 714);
  EXPECT_TRUE(std::all_of(floor->smoothingGroups.begin(), floor->smoothingGroups.end(), [](auto m) { return m == 0; }));
  for (const Point3& normal : floor->normals) EXPECT_EQ(normal, (Point3{0, 1, 0}));
  for (std::uint32_t q = 0; q < 357; ++q) {
    // Normals are not shared between quads. Quad 1 uses (4, 5, 6) and (6, 7, 4), and so on.
    EXPECT_EQ(floor->normalFaces[2 * q], (IndexTriple{4 * q, 4 * q + 1, 4 * q + 2}));
    EXPECT_EQ(floor->normalFaces[2 * q + 1], (IndexTriple{4 * q + 2, 4 * q + 3, 4 * q}));
    // Both faces of a quad: (a, b, c) and (c, d, a).
    EXPECT_EQ(floor->faces[2 * q].c, floor->faces[2 * q + 1].a);
    EXPECT_EQ(floor->faces[2 * q].a, floor->faces[2 * q + 1].c);
  }
  for (const Point3& uv : floor->textureChannels[1]) {
    EXPECT_GE(uv.x, 0);
    EXPECT_LE(uv.x, 1);
    EXPECT_GE(uv.y, 0);
    EXPECT_LE(uv.y, 1);
  }
}

TEST_F(FloorMesh, PointsAreTheGridAndTheRimEachListedOnce) {
  // Pairs are compared exactly, so this finds points repeated with the same coordinates.
  std::set<std::pair<float, float>> seen;
  std::size_t grid = 0, rim = 0, cut = 0;
  // The distance from the centre to the middle of a side in a regular 68-sided polygon of radius
  // 1000, about 998.93. The points where grid lines meet the outline lie on such flat sides, a
  // little inside the circle.
  const double chord = 1000 * std::cos(std::numbers::pi / 68);
  for (const Point3& p : floor->points) {
    EXPECT_EQ(p.y, 0);
    EXPECT_TRUE(seen.emplace(p.x, p.z).second) << p.x << ", " << p.z;
    const auto onGrid = [](double value, double shift) {
      return std::any_of(GridX.begin(), GridX.end(), [&](double x) { return std::abs(value - (x - shift)) < 1e-3; });
    };
    // The kinds are tried in this order and a point counts once. One that fits none is not
    // counted, and then the totals cannot reach 324 + 60 + 8 = 392.
    if (onGrid(p.x, 0) && onGrid(p.z, 2.6894)) ++grid;
    else if (std::abs(std::hypot(p.x, p.z) - 1000) < 0.0013) ++rim;
    else if ((std::abs(std::abs(p.x) - chord) < 1e-3 && (onGrid(p.z, 2.6894))) ||
             (std::abs(std::abs(p.z) - chord) < 1e-3 && onGrid(p.x, 0)))
      ++cut;
  }
  EXPECT_EQ(grid, 324u);
  EXPECT_EQ(rim, 60u);
  EXPECT_EQ(cut, 8u);
}

TEST_F(FloorMesh, FacesTileTheDiscFacingUpInTheirColours) {
  // The rim as a polygon, sorted by angle, gives the area the faces must cover once.
  std::vector<Vec> rim;
  // This relies on the grid points being listed first: from 324 on there are only points of the
  // outline.
  for (std::size_t i = 324; i < floor->points.size(); ++i) rim.push_back(V(floor->points[i]));
  std::sort(rim.begin(), rim.end(), [](Vec l, Vec r) { return std::atan2(l.z, l.x) < std::atan2(r.z, r.x); });
  double disc = 0;
  for (std::size_t i = 0; i < rim.size(); ++i) {
    const Vec& a = rim[i];
    const Vec& b = rim[(i + 1) % rim.size()];
    // The shoelace sum over neighbouring points. Its sign depends on the sense of the sorting, so
    // the absolute value is taken before the comparison.
    disc += (a.z * b.x - a.x * b.z) / 2;
  }

  double covered = 0;
  std::map<std::uint64_t, std::vector<std::uint64_t>> byColour;
  for (std::size_t f = 0; f < floor->faces.size(); ++f) {
    const IndexTriple& face = floor->faces[f];
    const Vec cross = FaceCross(*floor, face);
    EXPECT_GT(cross.y, 0) << "face " << f;
    // The faces are flat in y, so half the y component is the signed area. With each face turned
    // upward, an overlap or a gap shifts the sum away from the area of the outline.
    covered += cross.y / 2;
    const Vec a = V(floor->points[face.a]), b = V(floor->points[face.b]), c = V(floor->points[face.c]);
    // The centroid lies strictly inside its face, so it falls between grid lines and not on one.
    // Faces are added in rising order, which the sub-mesh lists must match.
    byColour[ExpectedColour({(a.x + b.x + c.x) / 3, 0, (a.z + b.z + c.z) / 3})].push_back(f);
  }
  disc = std::abs(disc);
  EXPECT_NEAR(covered, disc, disc * 1e-6);

  ASSERT_EQ(floor->subMeshes.size(), 3u);
  // Black, white and grey faces: 298 + 256 + 160 = 714, so each face belongs to one sub-mesh.
  const std::array<std::size_t, 3> sizes{298, 256, 160};
  for (std::uint64_t colour = 0; colour < 3; ++colour) {
    const auto& sub = floor->subMeshes[colour];
    EXPECT_EQ(sub.address, -1);
    EXPECT_EQ(sub.channel, colour);
    EXPECT_EQ(sub.faceIndices.size(), sizes[colour]);
    // The indices are copied into 64-bit values so that both sides have the same element type;
    // order and content must both agree.
    EXPECT_EQ(std::vector<std::uint64_t>(sub.faceIndices.begin(), sub.faceIndices.end()), byColour[colour])
        << "sub-mesh " << colour;
  }
}

}  // namespace
