/*
 * Collects triangles as flat corner arrays and turns them into a single mesh record on finish.
 * Assemble moves the arrays into the record and groups the triangles by material; Finish then
 * sends the record, the material and the double-sided flag, in an order where the node comes
 * before what refers to it. If a send throws, the corners are copied back so that the mesh can be
 * finished again. After success only what is needed to place copies remains.
 */
#include "CorvaneRubyExporter/SceneMesh.h"

#include <boost/numeric/conversion/cast.hpp>

#include "interface/commands/GeometryMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace CorvaneRubyExtension {
namespace {

namespace Interface = Orvex::Interface;

// A corner's (u, v, q) with its scale, divided through by q.
Vec3 ScaledUVQ(const Vec3& uvq, const Vec3& scale) {
  // q must not be zero here. Only u and v are scaled and divided, while q is passed on unchanged:
  // (2, 4, 2) with scale (1, 0.5, 1) gives (1, 1, 2).
  const float r = 1.0f / uvq.z;
  return {uvq.x * scale.x * r, uvq.y * scale.y * r, uvq.z};
}

// The faces and smoothing groups of `count` triangles of three corners each, around corner
// arrays already in `body`.
void FillFaces(std::size_t count, Interface::Mesh& body) {
  // Corners are not shared between triangles, so the indices simply count up: two triangles give
  // (0, 1, 2) and (3, 4, 5). Normals and both texture channels have one entry per corner as well
  // and can use the same triples.
  body.faces.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = static_cast<std::uint32_t>(3 * i);
    body.faces[i] = Interface::IndexTriple{first, first + 1, first + 2};
  }
  body.normalFaces = body.faces;
  body.textureFaces.assign(2, body.faces);
  // One entry per point, as the renderer has always been sent them.
  body.smoothingGroups.assign(3 * count, 1);
}

// Hands the corner arrays to a record; `from` is left empty.
void MoveCorners(Interface::Mesh& from, Interface::Mesh& to) {
  // A moved-from vector has unspecified content, hence the clearing below. The two empty channels
  // must be put back because AddTriangle indexes channels 0 and 1 directly.
  to.points = std::move(from.points);
  to.normals = std::move(from.normals);
  to.textureChannels = std::move(from.textureChannels);
  from.points.clear();
  from.normals.clear();
  from.textureChannels.assign(2, {});
}

void CopyCorners(const Interface::Mesh& from, Interface::Mesh& to) {
  to.points = from.points;
  to.normals = from.normals;
  to.textureChannels = from.textureChannels;
}

}  // namespace

SceneMesh::SceneMesh(std::int32_t id, bool emissive)
    : internals_(std::make_shared<SceneMeshInternals>(SceneMeshInternals{id, emissive, {}, {}, {}, {}, {}})) {}

void SceneMesh::AddTriangle(const SceneTriangle& triangle) {
  Interface::Mesh& corners = internals_->corners;
  for (const SceneTriangleCorner& corner : triangle.corners) {
    corners.points.push_back(corner.position);
    corners.normals.push_back(corner.normal);
    corners.textureChannels[0].push_back(ScaledUVQ(corner.frontUVQ, triangle.frontScale));
    corners.textureChannels[1].push_back(ScaledUVQ(corner.backUVQ, triangle.backScale));
  }
  internals_->triangleMaterials.push_back(triangle.materialId);
}

void SceneMesh::Assemble() {
  SceneMeshInternals& mesh = *internals_;
  // Counted in 64 bits so that 3N - 1 cannot wrap before the check; zero is skipped because 0 - 1
  // would wrap. 715827882 triangles pass, one more throws, and at that point the triangles and the
  // old record are still untouched.
  const std::uint64_t count = mesh.triangleMaterials.size();
  // Vertex indices are signed 32-bit on the renderer's side: the last one, 3N - 1, must fit.
  if (count > 0) boost::numeric_cast<std::int32_t>(3 * count - 1);

  mesh.record.reset();
  mesh.materialFaces.clear();
  for (std::uint64_t i = 0; i < count; ++i)
    mesh.materialFaces[static_cast<std::uint32_t>(mesh.triangleMaterials[i])].push_back(i);

  // An emissive record has no sub-meshes, so the grouping serves only Finish, which takes the
  // first key as the material.
  if (mesh.emissive) {
    auto record = std::make_shared<Interface::EmissivePolygonMesh>();
    MoveCorners(mesh.corners, *record);
    FillFaces(count, *record);
    mesh.record = record;
    return;
  }
  auto record = std::make_shared<Interface::PolygonMesh>();
  MoveCorners(mesh.corners, *record);
  FillFaces(count, *record);
  record->subMeshes.reserve(mesh.materialFaces.size());
  Interface::SizeType index = 0;
  // The map's ascending keys set the channel numbers. Triangles with materials 7, 3, 7 give
  // channel 0 with face 1 (material 3) and channel 1 with faces 0 and 2 (material 7).
  // SendMultiSubMaterial walks the same map, so its list has the same order.
  for (const auto& [material, faces] : mesh.materialFaces) {
    Interface::PolygonMesh::SubMesh& subMesh = record->subMeshes.emplace_back();
    subMesh.address = -1;
    subMesh.channel = index++;
    subMesh.faceIndices.assign(faces.begin(), faces.end());
  }
  mesh.record = record;
}

std::shared_ptr<Interface::Subclassable> MeshRecordMessage(const SceneMesh& mesh) {
  return std::dynamic_pointer_cast<Interface::Subclassable>(mesh.Internals().record);
}

void SceneMesh::Finish(Orvex::RubyExporter& exporter) {
  // Stays outside the try block: when the index check throws, the corners have not been moved and
  // there is nothing to copy back.
  Assemble();
  SceneMeshInternals& mesh = *internals_;
  mesh.record->address = mesh.id;
  try {
    exporter.Send(MeshRecordMessage(*this));
    if (mesh.emissive) {
      // Without triangles there is no material to take: the node gets none.
      mesh.material.reset();
      if (!mesh.materialFaces.empty()) mesh.material = mesh.materialFaces.begin()->first;
    } else if (!mesh.material) {
      // Sent only while no material is held, so a finish repeated after a later send failed uses
      // the address it already has.
      mesh.material = SendMultiSubMaterial(mesh.materialFaces, exporter);
    }
    SendDoubleSidedAndMaterial(*this, mesh.id, exporter);
  } catch (...) {
    // The triangles stay for the next finish; the record keeps its copy.
    CopyCorners(dynamic_cast<const Interface::Mesh&>(*mesh.record), mesh.corners);
    throw;
  }

  // Swapping with an empty vector also frees the memory, which clear() would keep.
  std::vector<std::int32_t>().swap(mesh.triangleMaterials);
  mesh.materialFaces.clear();
  if (!mesh.emissive) {
    auto duplicate = std::make_shared<Interface::DuplicatePolygonMesh>();
    duplicate->source = mesh.id;
    mesh.record = duplicate;
  }
}

// Both callers send the mesh record for `address` first. The material is the MultiSub's address
// for a plain mesh and a single material's for an emissive one, or empty if that had no triangles.
void SendDoubleSidedAndMaterial(const SceneMesh& mesh, std::int32_t address, Orvex::RubyExporter& exporter) {
  auto doubleSided = std::make_shared<Interface::SetDoubleSided>();
  doubleSided->address = address;
  doubleSided->value = true;
  exporter.Send(doubleSided);
  auto material = std::make_shared<Interface::SetMaterial>();
  material->address = address;
  material->value = mesh.Internals().material;
  exporter.Send(material);
}

std::uint32_t SendMultiSubMaterial(const std::map<std::uint32_t, std::vector<std::uint64_t>>& materialFaces,
                                   Orvex::RubyExporter& exporter) {
  auto multiSub = std::make_shared<Interface::Materials::MultiSub>();
  multiSub->subMaterials.reserve(materialFaces.size());
  for (const auto& entry : materialFaces) multiSub->subMaterials.push_back(entry.first);
  // The address is taken before the send, so a failed send uses it up and the next MultiSub gets a
  // new one.
  const std::uint32_t address = Orvex::ClientItemIdCounter++;
  multiSub->address = static_cast<std::int32_t>(address);
  exporter.Send(multiSub);
  return address;
}

}  // namespace CorvaneRubyExtension
