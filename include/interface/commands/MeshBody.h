#pragma once
// The triangle mesh carried by mesh messages and by the mesh shape of lights.
#include <cstdint>
#include <utility>
#include <vector>

#include "interface/commands/FieldBlocks.h"

namespace Orvex::Interface {

class Mesh {
 public:
  // The extension always sends two texture channels, front and back.
  static constexpr int DefaultChannelCount = 2;

  Mesh() : textureChannels(DefaultChannelCount), textureFaces(DefaultChannelCount) {}
  Mesh(std::vector<Point3> points_, std::vector<Point3> normals_, std::vector<std::vector<Point3>> textureChannels_,
       std::vector<IndexTriple> faces_, std::vector<IndexTriple> normalFaces_,
       std::vector<std::vector<IndexTriple>> textureFaces_, std::vector<std::uint32_t> smoothingGroups_)
      : points(std::move(points_)),
        normals(std::move(normals_)),
        textureChannels(std::move(textureChannels_)),
        faces(std::move(faces_)),
        normalFaces(std::move(normalFaces_)),
        textureFaces(std::move(textureFaces_)),
        smoothingGroups(std::move(smoothingGroups_)) {}

  bool operator==(const Mesh&) const = default;

  std::vector<Point3> points;
  std::vector<Point3> normals;
  // Per channel: one (u, v, w) per texture vertex.
  std::vector<std::vector<Point3>> textureChannels;
  // One triangle per entry: indices into points.
  std::vector<IndexTriple> faces;
  // Per face, indices into normals.
  std::vector<IndexTriple> normalFaces;
  // Per channel, per face: indices into that channel's coordinates.
  std::vector<std::vector<IndexTriple>> textureFaces;
  // Per face: faces sharing a bit are smoothed together.
  std::vector<std::uint32_t> smoothingGroups;
};

template <class Io>
void Fields(Io& io, Mesh& m) {
  io(m.points, m.normals, m.textureChannels, m.faces, m.normalFaces, m.textureFaces, m.smoothingGroups);
}

}  // namespace Orvex::Interface
