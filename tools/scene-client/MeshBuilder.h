#pragma once
// Builds the polygon meshes of the showcase from simple shapes: every corner carries its own
// normal and texture coordinates, and the whole mesh takes one material.
#include <cstdint>
#include <memory>

#include "interface/commands/GeometryMessages.h"

namespace scene_client {

class MeshBuilder {
 public:
  using Point3 = Orvex::Interface::Point3;

  // A parallelogram from `corner` along `edgeU` and `edgeV`, facing edgeU x edgeV; its texture
  // coordinates run from 0 to `repeatsU` and `repeatsV` along the edges.
  void Panel(const Point3& corner, const Point3& edgeU, const Point3& edgeV, float repeatsU = 1, float repeatsV = 1);
  // A box standing on z = `base` with its centre above (x, y), turned by `yaw` radians about z.
  void Box(const Point3& centreOfBase, const Point3& size, float yaw);
  // A smooth sphere with latitude-longitude texture coordinates.
  void Sphere(const Point3& centre, float radius, int rings, int segments);

  std::shared_ptr<Orvex::Interface::PolygonMesh> Build(std::int32_t address, std::int32_t material) const;

 private:
  std::uint32_t Corner(const Point3& position, const Point3& normal, float u, float v);
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);

  Orvex::Interface::PolygonMesh mesh_;
};

}  // namespace scene_client
