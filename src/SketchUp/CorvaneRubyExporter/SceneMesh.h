#pragma once
// A polygon mesh that the scripts hand over one triangle at a time. Finishing it sends one
// mesh record, its material and its double-sided flag, and keeps a small record with which
// the same geometry is placed again under other addresses. Host Ruby thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneRubyExporter/RubyExporter.h"
#include "interface/Subclassable.h"
#include "interface/commands/FieldBlocks.h"

namespace CorvaneRubyExtension {

using Vec3 = Orvex::Interface::Point3;

struct SceneTriangleCorner {
  Vec3 position;
  Vec3 normal;
  // (u, v, q): texture coordinates and their homogeneous divisor.
  Vec3 frontUVQ;
  Vec3 backUVQ;
};

struct SceneTriangle {
  SceneTriangleCorner corners[3];
  Vec3 frontScale{1, 1, 1};
  Vec3 backScale{1, 1, 1};
  std::int32_t materialId = 0;
};

class SceneMesh {
 public:
  struct SceneMeshInternals {
    std::int32_t id;
    bool emissive;
    // The triangles added so far, as the record carries them: three corners each, their
    // points, normals and both channels' texture coordinates (scaled and divided through);
    // faces and smoothing groups follow from the count. Kept until a finish has sent them.
    Orvex::Interface::Mesh corners;
    std::vector<std::int32_t> triangleMaterials;
    std::optional<std::uint32_t> material;
    // Material address to the triangles that use it, in the order added.
    std::map<std::uint32_t, std::vector<std::uint64_t>> materialFaces;
    // Before the first Finish none; then the mesh record being sent; afterwards what places
    // a copy: the DuplicatePolygonMesh of a plain mesh, the sent EmissivePolygonMesh.
    std::shared_ptr<Orvex::Interface::Addressable> record;
  };

  SceneMesh(std::int32_t id, bool emissive);

  void AddTriangle(const SceneTriangle& triangle);
  // Builds the record and sends it with the material records; the triangles are given back
  // only once everything was sent, so a failed send keeps them.
  void Finish(Orvex::RubyExporter& exporter);
  // Fills a new mesh record from the triangles and groups them by material. Throws
  // boost::numeric::positive_overflow when a vertex index would not fit 31 bits.
  void Assemble();

  const SceneMeshInternals& Internals() const { return *internals_; }
  SceneMeshInternals& Internals() { return *internals_; }

 private:
  std::shared_ptr<SceneMeshInternals> internals_;
};

// SetDoubleSided(address, true), then SetMaterial(address, the mesh's material).
void SendDoubleSidedAndMaterial(const SceneMesh& mesh, std::int32_t address, Orvex::RubyExporter& exporter);
// Sends a MultiSub of the keys of `materialFaces` (ascending) under the next item address,
// and returns that address.
std::uint32_t SendMultiSubMaterial(const std::map<std::uint32_t, std::vector<std::uint64_t>>& materialFaces,
                                   Orvex::RubyExporter& exporter);

// The record of a mesh as the protocol's base, for sending.
std::shared_ptr<Orvex::Interface::Subclassable> MeshRecordMessage(const SceneMesh& mesh);

}  // namespace CorvaneRubyExtension
