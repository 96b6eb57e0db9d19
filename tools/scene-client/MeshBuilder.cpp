/*
 * Collects panels, boxes and spheres in one polygon mesh and hands out copies of it as messages.
 * The shapes all go through Corner and Triangle, which keep the mesh's parallel arrays in step.
 * Shapes add to what is already there, so one builder can hold several of them before Build gives
 * the result an address and a material.
 */
#include "scene-client/MeshBuilder.h"

#include <cmath>
#include <numbers>

namespace scene_client {
namespace {

using Point3 = MeshBuilder::Point3;

Point3 Plus(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 Times(const Point3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The vector must not have length zero: 1 / length would be infinite and the result NaN. For Panel
// this means that the two edges must not be parallel or empty.
Point3 Normalised(const Point3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Times(v, 1 / length);
}

}  // namespace

// Adds one entry to each of the three arrays, so the returned index is valid for point, normal and
// texture coordinates alike. Points shared by two faces are added once per face, since their
// normals differ.
std::uint32_t MeshBuilder::Corner(const Point3& position, const Point3& normal, float u, float v) {
  mesh_.points.push_back(position);
  mesh_.normals.push_back(normal);
  mesh_.textureChannels[0].push_back({u, v, 0});
  return static_cast<std::uint32_t>(mesh_.points.size() - 1);
}

void MeshBuilder::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // One index triple serves all three face lists because Corner keeps their arrays equally long.
  // The smoothing group is 0 for each face, as the normals are given explicitly.
  mesh_.faces.push_back({a, b, c});
  mesh_.normalFaces.push_back({a, b, c});
  mesh_.textureFaces[0].push_back({a, b, c});
  mesh_.smoothingGroups.push_back(0);
}

void MeshBuilder::Panel(const Point3& corner, const Point3& edgeU, const Point3& edgeV, float repeatsU,
                        float repeatsV) {
  const Point3 normal = Normalised(Cross(edgeU, edgeV));
  const std::uint32_t a = Corner(corner, normal, 0, 0);
  const std::uint32_t b = Corner(Plus(corner, edgeU), normal, repeatsU, 0);
  const std::uint32_t c = Corner(Plus(Plus(corner, edgeU), edgeV), normal, repeatsU, repeatsV);
  const std::uint32_t d = Corner(Plus(corner, edgeV), normal, 0, repeatsV);
  // Both triangles share the diagonal from a to c and run counter-clockwise when seen from the
  // side the normal points to.
  Triangle(a, b, c);
  Triangle(a, c, d);
}

void MeshBuilder::Box(const Point3& centreOfBase, const Point3& size, float yaw) {
  const Point3 x = Times({std::cos(yaw), std::sin(yaw), 0}, size.x);
  const Point3 y = Times({-std::sin(yaw), std::cos(yaw), 0}, size.y);
  const Point3 z{0, 0, size.z};
  // The corner from which the edges start: for a size of (2, 4, 1), no turn and a base centre at
  // the origin it is (-1, -2, 0).
  const Point3 o = Plus(centreOfBase, Times(Plus(x, y), -0.5f));
  const Point3 top = Plus(o, z);
  // In each call the order of the two edges decides which way the panel faces. Here y cross x
  // gives -z; swapping the edges would turn the face inward.
  Panel(o, y, x);                              // bottom, facing down
  Panel(top, x, y);                            // top
  Panel(o, x, z);                              // front, facing -y before the turn
  Panel(Plus(o, x), y, z);                     // right
  Panel(Plus(Plus(o, x), y), Times(x, -1), z);  // back
  Panel(Plus(o, y), Times(y, -1), z);           // left
}

// Both counts must be at least 1, as the texture coordinates divide by them.
void MeshBuilder::Sphere(const Point3& centre, float radius, int rings, int segments) {
  // The mesh may already hold other shapes, so the sphere's indices start from here and not from
  // 0.
  const std::uint32_t first = static_cast<std::uint32_t>(mesh_.points.size());
  for (int ring = 0; ring <= rings; ++ring) {
    const float v = static_cast<float>(ring) / static_cast<float>(rings);
    const float polar = v * std::numbers::pi_v<float>;
    // One corner more than there are segments: the last lies where the first does but has u = 1
    // instead of 0, so the texture does not run backwards across the seam.
    for (int segment = 0; segment <= segments; ++segment) {
      const float u = static_cast<float>(segment) / static_cast<float>(segments);
      const float azimuth = u * 2 * std::numbers::pi_v<float>;
      // From the south pole up, so that v grows with height.
      const Point3 normal{std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), -std::cos(polar)};
      Corner(Plus(centre, Times(normal, radius)), normal, u, v);
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t ring = 0; ring < static_cast<std::uint32_t>(rings); ++ring) {
    for (std::uint32_t segment = 0; segment < static_cast<std::uint32_t>(segments); ++segment) {
      // Corner a and, one ring higher, corner b. With 4 segments a row has 5 corners, so ring 1,
      // segment 2 of a first shape gives a = 7 and b = 12, hence the triangles 7, 8, 13 and 7, 13,
      // 12.
      const std::uint32_t a = first + ring * row + segment;
      const std::uint32_t b = a + row;
      // Counter-clockwise seen from outside.
      Triangle(a, a + 1, b + 1);
      Triangle(a, b + 1, b);
    }
  }
}

std::shared_ptr<Orvex::Interface::PolygonMesh> MeshBuilder::Build(std::int32_t address, std::int32_t material) const {
  // Works on a copy, so the builder stays unchanged and can be extended or built again under
  // another address.
  auto mesh = std::make_shared<Orvex::Interface::PolygonMesh>(mesh_);
  mesh->address = address;
  Orvex::Interface::PolygonMesh::SubMesh part;
  part.address = material;
  // A single submesh lists every face, which is how the whole mesh gets the one material.
  for (std::size_t face = 0; face < mesh->faces.size(); ++face) part.faceIndices.push_back(face);
  mesh->subMeshes = {part};
  return mesh;
}

}  // namespace scene_client
