/*
 * Connects the KD-tree to the scene's list of intersectables, which each call fetches from the
 * scene again. Build passes this object to the tree, which gets the count, bounds and split bounds
 * of its objects from it. A query wraps the list in a leaf adapter on the stack, and the tree
 * hands rays through it to the objects' own intersection.
 */
#include "geometry/SceneKDTree.h"

#include "foundation/Prefetch.h"
#include "geometry/Intersectable.h"
#include "geometry/KDTreeBuild.h"
#include "geometry/KDTreeTraversal.h"
#include "scene/Scene.h"

#include <cstdint>

namespace Orvex {

namespace {

// Hands each leaf's rays to its objects' own intersection.
class ObjectLeaf {
public:
    explicit ObjectLeaf(Intersectable* const* objects) : objects_(objects) {}

    bool Test(std::uint32_t j, Ray& ray) const { return objects_[j]->Intersect(ray); }
    Mask4 TestPacket(std::uint32_t j, RayPacket4& packet) const { return objects_[j]->IntersectPacket(packet); }
    void Prefetch(std::uint32_t j) const
    {
        // Reads the object's slot, so j must be a valid index here, unlike in Address. The two
        // prefetches cover the object's start in 32-byte steps.
        const char* const bytes = reinterpret_cast<const char*>(objects_[j]);
        Orvex::Prefetch(bytes);
        Orvex::Prefetch(bytes + 32);
    }

    // The object's slot in the list; formed as an integer, as j may be no index.
    std::uintptr_t Address(std::uint32_t j) const
    {
        return reinterpret_cast<std::uintptr_t>(objects_) + std::uintptr_t{j} * sizeof(Intersectable*);
    }

private:
    Intersectable* const* objects_;
};

} // namespace

SceneKDTree::SceneKDTree(const Scene& scene) : scene_(scene) {}

void SceneKDTree::Build(const KDTreeSplitter& splitter) { tree_.Build(splitter, *this); }

std::size_t SceneKDTree::GetObjectCount() const { return scene_.GetIntersectables().size(); }

ObjectBounds SceneKDTree::GetObjectBounds(std::uint32_t j) const
{
    return scene_.GetIntersectables()[j]->GetWorldBounds();
}

BoxPair SceneKDTree::SplitObjectBounds(std::uint32_t j, const BoundingBox& box, int axis, float position) const
{
    return scene_.GetIntersectables()[j]->SplitBounds(box, axis, position);
}

bool SceneKDTree::Intersect(Ray& ray) const
{
    // The leaf holds the bare array address, so the list must not be resized while the ray is
    // traced.
    ObjectLeaf leaf(scene_.GetIntersectables().data());
    return tree_.Intersect(ray, leaf);
}

Mask4 SceneKDTree::IntersectPacket(RayPacket4& packet) const
{
    ObjectLeaf leaf(scene_.GetIntersectables().data());
    return tree_.IntersectPacket(packet, leaf);
}

} // namespace Orvex
