#pragma once
// What the scripts have declared so far in an export: the groups they announced and the
// meshes being built or finished, by address, so that later calls can reach a mesh and place
// copies of it. One per process; sends go through the exporter. Host Ruby thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

#include "CorvaneRubyExporter/SceneMesh.h"

namespace CorvaneRubyExtension {

// A mesh call for an address that holds no mesh; the text is the scripts' error message.
class NoSuchMesh : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SceneGroup {
  std::int32_t id;
};

class SceneGraph {
 public:
  // Registers the group (replacing one of that id), then sends Group(id, facesCamera); a
  // failed send leaves it registered.
  void AddGroup(std::int32_t id, bool facesCamera);
  void RemoveGroup(std::uint32_t id);

  // A new empty mesh under `id`, replacing any mesh there. Nothing is sent.
  void AddMesh(std::uint32_t id, bool emissive);
  bool HasMesh(std::uint32_t id) const { return meshes_.contains(id); }
  // NoSuchMesh when `id` holds no mesh.
  void AddTriangleToMesh(std::uint32_t id, const SceneTriangle& triangle);
  void FinishMesh(std::uint32_t id);
  // Sends the kept record of the finished mesh at `sourceId` under `newAddress`, with its
  // double-sided flag and material. A source that is missing or not finished yet has
  // nothing to place: nothing is sent.
  void DuplicateMesh(std::int32_t newAddress, std::uint32_t sourceId);
  // Forgets meshes; the renderer keeps its nodes.
  void RemoveMesh(std::uint32_t id);
  void ClearMeshes();

  const std::map<std::uint32_t, std::shared_ptr<SceneGroup>>& Groups() const { return groups_; }

 private:
  SceneMesh& Mesh(std::uint32_t id, const char* missing);

  std::map<std::uint32_t, std::shared_ptr<SceneGroup>> groups_;
  std::map<std::uint32_t, std::shared_ptr<SceneMesh>> meshes_;
};

// The process's graph, made empty on first use.
const std::shared_ptr<SceneGraph>& GetSceneGraph();

}  // namespace CorvaneRubyExtension
