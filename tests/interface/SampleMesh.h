/*
 * Builds a mesh whose index lists all refer to entries that exist: one face, one normal shared by
 * its three corners, and a sub-mesh holding face 0.
 */
#pragma once
// One textured triangle with a sub-mesh: the smallest PolygonMesh that fills every vector.
#include <cstdint>
#include <memory>

#include "interface/commands/MessageTypeList.h"

namespace sample {

inline std::shared_ptr<Orvex::Interface::PolygonMesh> TriangleMesh(std::int32_t address, std::int32_t partAddress,
                                                                   unsigned partChannel = 0) {
  auto mesh = std::make_shared<Orvex::Interface::PolygonMesh>();
  mesh->address = address;
  mesh->points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->normals = {{0, 0, 1}};
  // The second channel is left empty here and in textureFaces, so both lists keep two entries.
  mesh->textureChannels = {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {}};
  mesh->faces = {{0, 1, 2}};
  mesh->normalFaces = {{0, 0, 0}};
  mesh->textureFaces = {{{0, 1, 2}}, {}};
  mesh->smoothingGroups = {1};
  Orvex::Interface::PolygonMesh::SubMesh part;
  part.address = partAddress;
  part.channel = partChannel;
  part.faceIndices = {0};
  mesh->subMeshes = {part};
  return mesh;
}

}  // namespace sample
