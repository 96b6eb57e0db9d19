#pragma once
// Messages that create geometry nodes, groups, cameras and section planes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "interface/FieldCode.h"
#include "interface/SizeType.h"
#include "interface/Subclassable.h"
#include "interface/commands/FieldBlocks.h"
#include "interface/commands/MeshBody.h"

namespace Orvex::Interface {

// A new mesh node that shares the mesh data of the PolygonMesh at `source`.
class DuplicatePolygonMesh : public AddressableSubclass<DuplicatePolygonMesh> {
 public:
  std::int32_t source = 0;
};

template <class Io>
void Fields(Io& io, DuplicatePolygonMesh& m) {
  io(m.address, m.source);
}

class EmissivePolygonMesh : public AddressableSubclass<EmissivePolygonMesh>, public Mesh {};

template <class Io>
void Fields(Io& io, EmissivePolygonMesh& m) {
  io(m.address, static_cast<Mesh&>(m));
}

class PolygonMesh : public AddressableSubclass<PolygonMesh>, public Mesh {
 public:
  // The faces of one material; the address is that material's (-1 none).
  class SubMesh : public Addressable {
   public:
    // Sub-material number of these faces within a multi-material.
    SizeType channel = 0;
    // Indices into faces.
    std::vector<SizeType> faceIndices;
  };

  PolygonMesh() = default;
  PolygonMesh(std::vector<Point3> points_, std::vector<Point3> normals_,
              std::vector<std::vector<Point3>> textureChannels_, std::vector<IndexTriple> faces_,
              std::vector<IndexTriple> normalFaces_, std::vector<std::vector<IndexTriple>> textureFaces_,
              std::vector<SubMesh> subMeshes_, std::vector<std::uint32_t> smoothingGroups_)
      : Mesh(std::move(points_), std::move(normals_), std::move(textureChannels_), std::move(faces_),
             std::move(normalFaces_), std::move(textureFaces_), std::move(smoothingGroups_)),
        subMeshes(std::move(subMeshes_)) {}

  std::vector<SubMesh> subMeshes;
};

template <class Io>
void Fields(Io& io, PolygonMesh::SubMesh& s) {
  io(s.address, AsSize(s.channel), AsSize(s.faceIndices));
}

template <class Io>
void Fields(Io& io, PolygonMesh& m) {
  io(m.address, static_cast<Mesh&>(m), m.subMeshes);
}

// A bounded plane holding the point normal x distance.
class Plane : public AddressableSubclass<Plane> {
 public:
  Plane() = default;
  Plane(const Point3& normal_, float distance_, const Point3& boundsMin_, const Point3& boundsMax_)
      : normal(normal_), distance(distance_), boundsMin(boundsMin_), boundsMax(boundsMax_) {}

  // The ten values, the address aside; a pair in which one is NaN counts as equal.
  friend bool operator==(const Plane& l, const Plane& r) {
    const auto left = Values(l);
    const auto right = Values(r);
    for (std::size_t i = 0; i < left.size(); ++i)
      if (left[i] < right[i] || right[i] < left[i]) return false;
    return true;
  }

  Point3 normal;
  float distance = 0;
  Point3 boundsMin;
  Point3 boundsMax;

 private:
  static std::array<float, 10> Values(const Plane& p) {
    return {p.distance,    p.normal.x,    p.normal.y,    p.normal.z,    p.boundsMin.x,
            p.boundsMin.y, p.boundsMin.z, p.boundsMax.x, p.boundsMax.y, p.boundsMax.z};
  }
};

template <class Io>
void Fields(Io& io, Plane& m) {
  io(m.address, m.normal, m.distance, m.boundsMin, m.boundsMax);
}

class Group : public AddressableSubclass<Group> {
 public:
  bool facesCamera = false;
};

template <class Io>
void Fields(Io& io, Group& m) {
  io(m.address, m.facesCamera);
}

class Camera : public AddressableSubclass<Camera> {
 public:
  Point3 position;
  Point3 up{0, 0, 1};
  Point3 direction{0, 1, 0};
  float imagePlaneUnit = 1.0f;
  float imagePlaneWidth = 4.0f / 3.0f;
  float imagePlaneHeight = 1.0f;
  float imagePlaneDepth = 1.0f;
  float xOffset = 0;
  float yOffset = 0;
  float scale = 1.0f;
  // 0 perspective, 1 parallel.
  std::int32_t mode = 0;
  float depthNear = 0;
  float depthFar = std::numeric_limits<float>::max();
  float clipNear = 0;
  float clipFar = std::numeric_limits<float>::max();
};

template <class Io>
void Fields(Io& io, Camera& m) {
  io(m.address, m.position, m.up, m.direction, m.imagePlaneUnit, m.imagePlaneWidth, m.imagePlaneHeight,
     m.imagePlaneDepth, m.xOffset, m.yOffset, m.scale, m.mode, m.depthNear, m.depthFar, m.clipNear, m.clipFar);
}

// The plane a x + b y + c z + d = 0 in the node's space.
class SectionPlane : public AddressableSubclass<SectionPlane> {
 public:
  float a = 1.0f;
  float b = 0;
  float c = 0;
  float d = 0;
};

template <class Io>
void Fields(Io& io, SectionPlane& m) {
  io(m.address, m.a, m.b, m.c, m.d);
}

}  // namespace Orvex::Interface
