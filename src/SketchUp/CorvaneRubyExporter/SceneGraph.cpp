/*
 * Keeps groups and meshes in maps keyed by unsigned address and turns the calls on them into sends
 * through the one exporter. A mesh is added empty, takes triangles, and is then finished; all
 * three steps look it up by the same id. Once finished it can be placed again, because its kept
 * record is sent under another address. Removing an entry only drops the local one and sends
 * nothing.
 */
#include "CorvaneRubyExporter/SceneGraph.h"

#include "interface/commands/GeometryMessages.h"

namespace CorvaneRubyExtension {

void SceneGraph::AddGroup(std::int32_t id, bool facesCamera) {
  // The signed id is cast for the key, so -1 is stored under 4294967295, and RemoveGroup has to be
  // given that unsigned form.
  groups_[static_cast<std::uint32_t>(id)] = std::make_shared<SceneGroup>(SceneGroup{id});
  auto group = std::make_shared<Orvex::Interface::Group>();
  group->address = id;
  group->facesCamera = facesCamera;
  Orvex::GetExporter().Send(group);
}

void SceneGraph::RemoveGroup(std::uint32_t id) { groups_.erase(id); }

void SceneGraph::AddMesh(std::uint32_t id, bool emissive) {
  meshes_[id] = std::make_shared<SceneMesh>(static_cast<std::int32_t>(id), emissive);
}

SceneMesh& SceneGraph::Mesh(std::uint32_t id, const char* missing) {
  const auto found = meshes_.find(id);
  if (found == meshes_.end()) throw NoSuchMesh(missing);
  return *found->second;
}

void SceneGraph::AddTriangleToMesh(std::uint32_t id, const SceneTriangle& triangle) {
  Mesh(id, "AddTriangleToMeshError: No such mesh").AddTriangle(triangle);
}

void SceneGraph::FinishMesh(std::uint32_t id) {
  Mesh(id, "FinishPolygonMeshError: No such mesh").Finish(Orvex::GetExporter());
}

void SceneGraph::DuplicateMesh(std::int32_t newAddress, std::uint32_t sourceId) {
  const auto found = meshes_.find(sourceId);
  if (found == meshes_.end()) return;
  const SceneMesh& mesh = *found->second;
  const auto& record = mesh.Internals().record;
  // Not finished (or its finish failed): the renderer has no geometry at the source to share.
  const bool placeable =
      mesh.Internals().emissive ? record != nullptr
                                : dynamic_cast<const Orvex::Interface::DuplicatePolygonMesh*>(record.get()) != nullptr;
  if (!placeable) return;
  // The kept record is readdressed in place, not copied, so it holds the address of the latest
  // placement. For a plain mesh its `source` still names the original.
  record->address = newAddress;
  Orvex::GetExporter().Send(MeshRecordMessage(mesh));
  SendDoubleSidedAndMaterial(mesh, newAddress, Orvex::GetExporter());
}

void SceneGraph::RemoveMesh(std::uint32_t id) { meshes_.erase(id); }

void SceneGraph::ClearMeshes() { meshes_.clear(); }

const std::shared_ptr<SceneGraph>& GetSceneGraph() {
  static const std::shared_ptr<SceneGraph> graph = std::make_shared<SceneGraph>();
  return graph;
}

}  // namespace CorvaneRubyExtension
