// The preview's floor: a square grid of 17 x 17 rectangles (lines and cells) in the middle
// of a 68-sided disc of radius 1000, joined to the rim by one ring of quads per side.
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

// Grid coordinates along x; along z each is shifted by ZOffset. Interval 2n to 2n + 1 is
// grid line n, interval 2n + 1 to 2n + 2 cell n.
constexpr std::array<double, 18> GridX{-369.388, -354.244, -277.393, -265.866, -189.013, -175.968,
                                       -99.115,  -87.591,  -6.987,   8.156,    85.008,   96.534,
                                       173.387,  186.432,  263.285,  274.809,  355.413,  370.556};
constexpr double ZOffset = 2.6894;
constexpr std::uint32_t GridSize = GridX.size();
constexpr std::uint32_t Intervals = GridSize - 1;
constexpr std::uint32_t GridPoints = GridSize * GridSize;

constexpr std::uint32_t Sides = 4;
constexpr std::uint32_t RimPoints = Sides * Intervals;
constexpr std::uint32_t QuadCount = Intervals * Intervals + RimPoints;
constexpr std::uint32_t FaceCount = 2 * QuadCount;
// Each column of grid rectangles keeps its own texture coordinates (both edges at every
// level), and so does the rim.
constexpr std::uint32_t ColumnCoordinates = 2 * GridSize;
constexpr std::uint32_t TextureCoordinateCount = Intervals * ColumnCoordinates + RimPoints;

constexpr double RimRadius = 1000;
// The middle black line, intervals 8 to 9, is carried straight out to the rim.
constexpr std::uint32_t MiddleLine = 8;

enum SubMaterial : std::uint32_t { Black = 0, White = 1, Grey = 2 };

double GridZ(std::uint32_t l) { return GridX[l] - ZOffset; }

SubMaterial IntervalColour(std::uint32_t interval) {
  if (interval % 2 == 1) return White;
  return (interval / 2) % 2 == 0 ? Black : Grey;
}

SubMaterial RectangleColour(std::uint32_t column, std::uint32_t row) {
  const SubMaterial across = IntervalColour(column);
  const SubMaterial along = IntervalColour(row);
  if (across == Black || along == Black) return Black;
  if (across == Grey || along == Grey) return Grey;
  return White;
}

struct GridIndex {
  std::uint32_t i = 0, l = 0;
};

std::uint32_t GridPoint(GridIndex g) { return g.l * GridSize + g.i; }

// The sides in turn around +y, from +x toward +z: boundary point m of side s, walked in the
// same direction as its rim.
GridIndex Boundary(std::uint32_t side, std::uint32_t m) {
  switch (side) {
    case 0:
      return {Intervals, m};
    case 1:
      return {Intervals - m, Intervals};
    case 2:
      return {0, Intervals - m};
    default:
      return {m, 0};
  }
}

// Rim point m (0 to 17) of side s; point 17 is the next side's point 0.
std::uint32_t RimPoint(std::uint32_t side, std::uint32_t m) { return GridPoints + (side * Intervals + m) % RimPoints; }

// The rim position of side s, point m (0 to 16): a vertex of the regular 68-gon, whose
// vertices lie at (k + 1/2) * 360/68 degrees from +x toward +z; the two vertices next to the
// side's axis give way to where the middle line's edges cross the chord between them.
Point3 RimPosition(std::uint32_t side, std::uint32_t m) {
  constexpr double Step = 2 * std::numbers::pi / RimPoints;
  if (m == MiddleLine || m == MiddleLine + 1) {
    const double chord = RimRadius * std::cos(Step / 2);
    const GridIndex edge = Boundary(side, m);
    const auto x = static_cast<float>(GridX[edge.i]);
    const auto z = static_cast<float>(GridZ(edge.l));
    const auto c = static_cast<float>(chord);
    switch (side) {
      case 0:
        return {c, 0, z};
      case 1:
        return {x, 0, c};
      case 2:
        return {-c, 0, z};
      default:
        return {x, 0, -c};
    }
  }
  // Side 0 starts at the 315 degree vertex, 59.
  const std::uint32_t vertex = (59 + side * Intervals + m) % RimPoints;
  const double angle = (vertex + 0.5) * Step;
  return {static_cast<float>(RimRadius * std::cos(angle)), 0, static_cast<float>(RimRadius * std::sin(angle))};
}

// Planar over the disc, so that a texture would run on across every quad.
Point3 PlanarCoordinate(const Point3& position) {
  return {static_cast<float>((position.x + RimRadius) / (2 * RimRadius)),
          static_cast<float>((position.z + RimRadius) / (2 * RimRadius)), 0};
}

Point3 GridPosition(GridIndex g) { return {static_cast<float>(GridX[g.i]), 0, static_cast<float>(GridZ(g.l))}; }

// The coordinate of grid point g in the set of column `column` (g lies on one of its edges).
std::uint32_t ColumnCoordinate(std::uint32_t column, GridIndex g) {
  return column * ColumnCoordinates + 2 * g.l + (g.i - column);
}

// Corners counter-clockwise seen from +y, with their texture coordinates.
struct Quad {
  std::array<std::uint32_t, 4> corners{};
  std::array<std::uint32_t, 4> coordinates{};
  SubMaterial colour = White;
};

std::vector<Quad> Quads() {
  std::vector<Quad> quads;
  quads.reserve(QuadCount);
  for (std::uint32_t l = 0; l < Intervals; ++l) {
    for (std::uint32_t i = 0; i < Intervals; ++i) {
      const std::array<GridIndex, 4> g{{{i, l}, {i, l + 1}, {i + 1, l + 1}, {i + 1, l}}};
      Quad quad;
      for (std::size_t n = 0; n < 4; ++n) {
        quad.corners[n] = GridPoint(g[n]);
        quad.coordinates[n] = ColumnCoordinate(i, g[n]);
      }
      quad.colour = RectangleColour(i, l);
      quads.push_back(quad);
    }
  }
  for (std::uint32_t side = 0; side < Sides; ++side) {
    for (std::uint32_t m = 0; m < Intervals; ++m) {
      const GridIndex from = Boundary(side, m);
      const GridIndex to = Boundary(side, m + 1);
      // Along the sides at x = const the boundary is the first or last column's outer edge.
      const std::uint32_t column = from.l == to.l ? std::min(from.i, to.i) : (from.i == 0 ? 0 : Intervals - 1);
      Quad quad;
      quad.corners = {GridPoint(from), GridPoint(to), RimPoint(side, m + 1), RimPoint(side, m)};
      quad.coordinates = {ColumnCoordinate(column, from), ColumnCoordinate(column, to),
                          Intervals * ColumnCoordinates + RimPoint(side, m + 1) - GridPoints,
                          Intervals * ColumnCoordinates + RimPoint(side, m) - GridPoints};
      quad.colour = m == MiddleLine ? Black : White;
      quads.push_back(quad);
    }
  }
  return quads;
}

}  // namespace

std::shared_ptr<Orvex::Interface::PolygonMesh> MakeFloorMesh() {
  auto mesh = std::make_shared<Orvex::Interface::PolygonMesh>();
  mesh->address = FloorMeshAddress;

  mesh->points.reserve(GridPoints + RimPoints);
  for (std::uint32_t l = 0; l < GridSize; ++l)
    for (std::uint32_t i = 0; i < GridSize; ++i) mesh->points.push_back(GridPosition({i, l}));
  for (std::uint32_t side = 0; side < Sides; ++side)
    for (std::uint32_t m = 0; m < Intervals; ++m) mesh->points.push_back(RimPosition(side, m));

  std::vector<Point3>& coordinates = mesh->textureChannels[1];
  coordinates.reserve(TextureCoordinateCount);
  for (std::uint32_t column = 0; column < Intervals; ++column)
    for (std::uint32_t l = 0; l < GridSize; ++l)
      for (std::uint32_t edge = 0; edge < 2; ++edge)
        coordinates.push_back(PlanarCoordinate(GridPosition({column + edge, l})));
  for (std::uint32_t rim = 0; rim < RimPoints; ++rim) coordinates.push_back(PlanarCoordinate(mesh->points[GridPoints + rim]));

  const std::vector<Quad> quads = Quads();
  mesh->normals.assign(4 * QuadCount, Point3{0, 1, 0});
  mesh->faces.reserve(FaceCount);
  mesh->normalFaces.reserve(FaceCount);
  mesh->textureFaces[1].reserve(FaceCount);
  mesh->smoothingGroups.assign(FaceCount, 0);
  mesh->subMeshes.resize(3);
  for (std::uint32_t colour = 0; colour < 3; ++colour) mesh->subMeshes[colour].channel = colour;
  mesh->subMeshes[Black].faceIndices.reserve(298);
  mesh->subMeshes[White].faceIndices.reserve(256);
  mesh->subMeshes[Grey].faceIndices.reserve(160);

  for (std::uint32_t q = 0; q < QuadCount; ++q) {
    const Quad& quad = quads[q];
    const auto& [a, b, c, d] = quad.corners;
    const auto& [ua, ub, uc, ud] = quad.coordinates;
    const std::uint32_t n = 4 * q;
    mesh->faces.push_back({a, b, c});
    mesh->faces.push_back({c, d, a});
    mesh->normalFaces.push_back({n, n + 1, n + 2});
    mesh->normalFaces.push_back({n + 2, n + 3, n});
    mesh->textureFaces[1].push_back({ua, ub, uc});
    mesh->textureFaces[1].push_back({uc, ud, ua});
    mesh->subMeshes[quad.colour].faceIndices.push_back(2 * q);
    mesh->subMeshes[quad.colour].faceIndices.push_back(2 * q + 1);
  }
  return mesh;
}

}  // namespace PreviewScene
