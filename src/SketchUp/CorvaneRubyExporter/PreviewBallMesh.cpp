// The preview's material ball: a surface of revolution of 27 rings in 32 segments, the foot
// and neck from a profile table, the rest on a sphere of radius 50.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "CorvaneRubyExporter/PreviewSceneMeshes.h"

namespace PreviewScene {
namespace {

using Orvex::Interface::IndexTriple;
using Orvex::Interface::Point3;

constexpr std::uint32_t Rings = 27;
constexpr std::uint32_t Segments = 32;
constexpr std::uint32_t Columns = Segments + 1;
constexpr std::uint32_t PointCount = Rings * Columns;
constexpr std::uint32_t FaceCount = 2 * (Rings - 1) * Segments;

constexpr double Degree = std::numbers::pi / 180.0;

struct Vector {
  double x = 0, y = 0, z = 0;
};

Vector operator-(const Vector& l, const Vector& r) { return {l.x - r.x, l.y - r.y, l.z - r.z}; }
Vector operator*(const Vector& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
Vector& operator+=(Vector& l, const Vector& r) {
  l.x += r.x;
  l.y += r.y;
  l.z += r.z;
  return l;
}
double Dot(const Vector& l, const Vector& r) { return l.x * r.x + l.y * r.y + l.z * r.z; }
Vector Cross(const Vector& l, const Vector& r) {
  return {l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x};
}
double Length(const Vector& v) { return std::sqrt(Dot(v, v)); }
Point3 ToPoint(const Vector& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// Distance from the axis and height of one ring.
struct ProfilePoint {
  double r = 0, z = 0;
};

// The foot's side and top edge (rings 0 to 5) and the neck (6 to 10), bottom to top.
constexpr std::array<ProfilePoint, 11> FootProfile{{{48.2077, -54.8796},
                                                    {47.4404, -49.1145},
                                                    {47.2004, -48.2354},
                                                    {46.7442, -47.5805},
                                                    {46.0717, -47.1499},
                                                    {45.1831, -46.9435},
                                                    {18.5012, -44.4216},
                                                    {16.9723, -44.1294},
                                                    {16.3726, -43.6297},
                                                    {16.7021, -42.9225},
                                                    {17.9608, -42.0078}}};

// Polar angles of rings 11 to 26 in degrees; the cap around the pole is divided twice as
// finely as the rest of the sphere.
constexpr std::array<double, Rings - FootProfile.size()> SpherePolarAngles{
    151.875, 140.625, 129.375, 118.125, 106.875, 95.625, 84.375, 73.125,
    61.875,  50.625,  39.375,  28.125,  16.875,  11.25,  5.625,  0};

constexpr double SphereRadius = 50;
constexpr double SphereCentreZ = 4.87962;

std::array<ProfilePoint, Rings> Profile() {
  std::array<ProfilePoint, Rings> profile{};
  std::copy(FootProfile.begin(), FootProfile.end(), profile.begin());
  for (std::size_t i = 0; i < SpherePolarAngles.size(); ++i) {
    const double theta = SpherePolarAngles[i] * Degree;
    profile[FootProfile.size() + i] = {SphereRadius * std::sin(theta), SphereCentreZ + SphereRadius * std::cos(theta)};
  }
  return profile;
}

// Point 33k + j: ring k, column j. Column 32 is column 0 again, as a point of its own.
std::vector<Vector> Positions(const std::array<ProfilePoint, Rings>& profile) {
  std::vector<Vector> positions;
  positions.reserve(PointCount);
  for (const ProfilePoint& ring : profile) {
    for (std::uint32_t j = 0; j < Columns; ++j) {
      const double phi = (180.0 - 11.25 * (j % Segments)) * Degree;
      positions.push_back({ring.r * std::cos(phi), ring.r * std::sin(phi), ring.z});
    }
  }
  return positions;
}

std::vector<IndexTriple> Faces() {
  std::vector<IndexTriple> faces;
  faces.reserve(FaceCount);
  for (std::uint32_t k = 0; k + 1 < Rings; ++k) {
    for (std::uint32_t j = 0; j < Segments; ++j) {
      const std::uint32_t a = Columns * k + j;
      const std::uint32_t b = a + Columns;
      faces.push_back({a, b, b + 1});
      faces.push_back({a, b + 1, a + 1});
    }
  }
  return faces;
}

// Per point: the unit normals of the faces around it, each weighted by the face's angle at
// the point. Faces of zero area (at the pole) add nothing; a point with none gets +x.
std::vector<Vector> PointNormals(const std::vector<Vector>& positions, const std::vector<IndexTriple>& faces) {
  std::vector<Vector> sums(positions.size());
  for (const IndexTriple& face : faces) {
    const std::array<std::uint32_t, 3> corners{face.a, face.b, face.c};
    const Vector normal = Cross(positions[face.b] - positions[face.a], positions[face.c] - positions[face.a]);
    const double area = Length(normal);
    if (area == 0) continue;
    for (std::size_t i = 0; i < 3; ++i) {
      const Vector& at = positions[corners[i]];
      const Vector toNext = positions[corners[(i + 1) % 3]] - at;
      const Vector toPrevious = positions[corners[(i + 2) % 3]] - at;
      const double cosine = Dot(toNext, toPrevious) / (Length(toNext) * Length(toPrevious));
      sums[corners[i]] += normal * (std::acos(std::clamp(cosine, -1.0, 1.0)) / area);
    }
  }
  for (Vector& sum : sums) {
    const double length = Length(sum);
    sum = length > 0 ? sum * (1.0 / length) : Vector{1, 0, 0};
  }
  return sums;
}

// v runs along the profile's length, from -0.3 at the open rim to 1 at the pole.
std::vector<Point3> TextureCoordinates(const std::array<ProfilePoint, Rings>& profile) {
  std::array<double, Rings> along{};
  for (std::size_t k = 1; k < Rings; ++k)
    along[k] = along[k - 1] + std::hypot(profile[k].r - profile[k - 1].r, profile[k].z - profile[k - 1].z);
  std::vector<Point3> coordinates;
  coordinates.reserve(PointCount);
  for (std::size_t k = 0; k < Rings; ++k) {
    const double v = -0.3 + 1.3 * along[k] / along.back();
    for (std::uint32_t j = 0; j < Columns; ++j)
      coordinates.push_back({static_cast<float>(1.0 - j / static_cast<double>(Segments)), static_cast<float>(v), 0});
  }
  return coordinates;
}

}  // namespace

std::shared_ptr<Orvex::Interface::PolygonMesh> MakeBallMesh() {
  const std::array<ProfilePoint, Rings> profile = Profile();
  const std::vector<Vector> positions = Positions(profile);
  std::vector<IndexTriple> faces = Faces();
  const std::vector<Vector> pointNormals = PointNormals(positions, faces);

  auto mesh = std::make_shared<Orvex::Interface::PolygonMesh>();
  mesh->address = BallMeshAddress;
  mesh->points.reserve(PointCount);
  for (const Vector& position : positions) mesh->points.push_back(ToPoint(position));

  // Normals are numbered in the order the face list first reaches their point.
  constexpr std::uint32_t Unnumbered = PointCount;
  std::vector<std::uint32_t> numbers(PointCount, Unnumbered);
  const auto number = [&](std::uint32_t point) {
    if (numbers[point] == Unnumbered) {
      numbers[point] = static_cast<std::uint32_t>(mesh->normals.size());
      mesh->normals.push_back(ToPoint(pointNormals[point]));
    }
    return numbers[point];
  };
  mesh->normals.reserve(PointCount);
  mesh->normalFaces.reserve(FaceCount);
  for (const IndexTriple& face : faces) {
    const std::uint32_t a = number(face.a);
    const std::uint32_t b = number(face.b);
    mesh->normalFaces.push_back({a, b, number(face.c)});
  }

  mesh->textureChannels[1] = TextureCoordinates(profile);
  mesh->textureFaces[1] = faces;
  mesh->faces = std::move(faces);
  mesh->smoothingGroups.assign(FaceCount, 1);

  Orvex::Interface::PolygonMesh::SubMesh all;
  all.channel = 0;
  all.faceIndices.reserve(FaceCount);
  for (std::uint32_t face = 0; face < FaceCount; ++face) all.faceIndices.push_back(face);
  mesh->subMeshes.push_back(std::move(all));
  return mesh;
}

}  // namespace PreviewScene
