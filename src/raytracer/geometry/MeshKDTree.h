#pragma once
// The KD-tree over the triangle records of one shared mesh data, entirely in
// object space: an object index is a record's position. Every mesh that shares
// the data uses the same tree; the mesh moves the ray into object space first.
#include "geometry/BoxOperations.h"
#include "geometry/KDTree.h"
#include "geometry/ObjectBounds.h"

#include <cstdint>
#include <memory>

namespace Orvex {

class KDTreeSplitter;
class PolygonMesh;
struct MeshData;

class MeshKDTree {
public:
    explicit MeshKDTree(const MeshData& data);

    // Once, over the data's records (at least one).
    void Build(const KDTreeSplitter& splitter);
    // Before Build: the threads the build may run on (0: one per processor, as by default).
    void SetBuildThreads(std::size_t threads) { tree_.SetBuildThreads(threads); }

    // Object-space ray and packet; the mesh is the one being intersected.
    bool Intersect(Ray& ray, PolygonMesh& mesh) const;
    Mask4 IntersectPacket(RayPacket4& packet, PolygonMesh& mesh) const;

    // The build's objects.
    std::size_t GetObjectCount() const;
    ObjectBounds GetObjectBounds(std::uint32_t j) const { return TriangleBounds(j); }
    BoxPair SplitObjectBounds(std::uint32_t j, const BoundingBox& box, int axis, float position) const
    {
        return SplitTriangleBounds(j, box, axis, position);
    }

    // The box of record j's corners, with the identity transform.
    ObjectBounds TriangleBounds(std::uint32_t j) const;
    // The parts of record j's triangle below and above the plane, each within
    // the entry's box; a part outside that box comes back invalid.
    BoxPair SplitTriangleBounds(std::uint32_t j, const BoundingBox& box, int axis, float position) const;

    const KDTree& GetTree() const { return tree_; }

private:
    const MeshData& data_;
    KDTree tree_;
};

// Stores the tree in its owner's slot, deleting the one there.
inline void ResetMeshKDTree(std::unique_ptr<MeshKDTree>& slot, std::unique_ptr<MeshKDTree> tree)
{
    slot = std::move(tree);
}

} // namespace Orvex
