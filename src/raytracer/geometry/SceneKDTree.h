#pragma once
// The KD-tree over the scene's intersectables, each placed by its own world
// transform. An object index is a position in the scene's intersectable list,
// so the tree is valid only for the list it was built over: the scene deletes
// it whenever a child changes and builds a new one before the next render.
#include "geometry/BoxOperations.h"
#include "geometry/KDTree.h"
#include "geometry/ObjectBounds.h"

#include <cstdint>
#include <memory>

namespace Orvex {

class KDTreeSplitter;
class Scene;

class SceneKDTree {
public:
    explicit SceneKDTree(const Scene& scene);

    // Once, over the scene's intersectables (at least one).
    void Build(const KDTreeSplitter& splitter);

    // The nearest hit, written into the ray by the object hit.
    bool Intersect(Ray& ray) const;
    Mask4 IntersectPacket(RayPacket4& packet) const;

    // The build's objects.
    std::size_t GetObjectCount() const;
    ObjectBounds GetObjectBounds(std::uint32_t j) const;
    BoxPair SplitObjectBounds(std::uint32_t j, const BoundingBox& box, int axis, float position) const;

    const KDTree& GetTree() const { return tree_; }

private:
    const Scene& scene_;
    KDTree tree_;
};

// Stores the tree in its owner's slot, deleting the one there.
inline void ResetSceneKDTree(std::unique_ptr<SceneKDTree>& slot, std::unique_ptr<SceneKDTree> tree)
{
    slot = std::move(tree);
}

} // namespace Orvex
