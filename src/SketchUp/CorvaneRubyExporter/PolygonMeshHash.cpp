/*
 * Folds a mesh's address and arrays into one 64-bit value, reducing each array to its own hash
 * before mixing it in at a fixed position. Overloads of Hash choose the treatment by element type,
 * and the vector template recurses through nested arrays.
 */
#include "CorvaneRubyExporter/PolygonMeshHash.h"

#include <bit>
#include <cmath>
#include <vector>

namespace Orvex {
namespace {

using Interface::IndexTriple;
using Interface::Point3;

// Order matters, and a zero hash still counts: Combine(0, 0) gives 0x9e3779b9, so a vector holding
// one 0.0f differs from an empty one, which hashes to 0.
constexpr std::uint64_t Combine(std::uint64_t seed, std::uint64_t hash) {
  return seed ^ (hash + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

// Both zeros and every NaN hash alike, so that they cannot make a mesh look changed.
std::uint64_t Hash(float value) {
  if (value == 0.0f || std::isnan(value)) return 0;
  return std::bit_cast<std::uint32_t>(value);
}

std::uint64_t Hash(const Point3& p) {
  std::uint64_t s = 0;
  s = Combine(s, Hash(p.x));
  s = Combine(s, Hash(p.y));
  return Combine(s, Hash(p.z));
}

std::uint64_t Hash(const IndexTriple& t) {
  std::uint64_t s = 0;
  // Indices are sign-extended: 0xFFFFFFFF becomes 64 set bits, unlike a smoothing mask.
  for (const std::uint32_t index : {t.a, t.b, t.c})
    s = Combine(s, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(index))));
  return s;
}

// Smoothing masks are widened without sign.
std::uint64_t Hash(std::uint32_t mask) { return mask; }
// Must be declared before the template, whose lookup would not find it later in this namespace.
std::uint64_t Hash(const Interface::PolygonMesh::SubMesh& subMesh);

template <class T>
std::uint64_t Hash(const std::vector<T>& sequence) {
  std::uint64_t s = 0;
  for (const T& element : sequence) s = Combine(s, Hash(element));
  return s;
}

std::uint64_t Hash(const Interface::PolygonMesh::SubMesh& subMesh) {
  std::uint64_t s = static_cast<std::uint32_t>(subMesh.address);
  s = Combine(s, static_cast<std::uint64_t>(subMesh.channel));
  std::uint64_t faces = 0;
  for (const auto face : subMesh.faceIndices) faces = Combine(faces, static_cast<std::uint64_t>(face));
  return Combine(s, faces);
}

}  // namespace

std::uint64_t PolygonMeshHash(const Interface::PolygonMesh& mesh) {
  std::uint64_t s = static_cast<std::uint32_t>(mesh.address);
  s = Combine(s, Hash(mesh.points));
  s = Combine(s, Hash(mesh.normals));
  s = Combine(s, Hash(mesh.textureChannels));
  s = Combine(s, Hash(mesh.faces));
  s = Combine(s, Hash(mesh.normalFaces));
  s = Combine(s, Hash(mesh.textureFaces));
  s = Combine(s, Hash(mesh.subMeshes));
  return Combine(s, Hash(mesh.smoothingGroups));
}

}  // namespace Orvex
