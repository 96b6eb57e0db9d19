/*
 * Keeps which material each geometry node was given, keyed by node address, and answers the
 * renderer's material questions from that table. A lookup climbs from the node through its
 * ancestors until it finds an assignment, so one assignment covers a whole subtree. For the same
 * reason a changed or replaced material is announced to the node and its descendants. Entries of
 * dead nodes are ignored by lookups and swept out later.
 */
#include "materials/ProductMaterialLayer.h"

#include "geometry/PolygonMesh.h"
#include "maps/MapLayerOperations.h"
#include "materials/EmissiveMeshLight.h"
#include "materials/Material.h"
#include "materials/WeakNodeReference.h"
#include "scene/GeometryNode.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

namespace {

// The node's material and those below it changed: the meshes among them re-read their emitters.
void EffectiveMaterialChanged(SceneNode& root)
{
    // Each node before its children, in order, without recursion.
    std::vector<SceneNode*> pending{&root};
    while (!pending.empty()) {
        SceneNode& node = *pending.back();
        pending.pop_back();
        node.MaterialChanged();
        if (auto* const mesh = dynamic_cast<PolygonMesh*>(&node))
            GetEmissiveMeshes().UpdateMeshEmitters(*mesh, GetGlobalScene());
        // Pushed last to first, so the first child is popped next and its whole subtree is done
        // before its sibling.
        const auto& children = node.GetChildren();
        for (std::size_t i = children.size(); i-- > 0;)
            if (children[i])
                pending.push_back(children[i].Get());
    }
}

} // namespace

// A geometry node's own material. The node is held weakly: an assignment outlives neither it
// nor, after a replacement in place, its identity.
class ProductMaterialLayer::Assignment final : public detail::update_callback<SceneNode> {
public:
    // The material reference is given this object's address as its callback, so an assignment must
    // not move; holding it by unique_ptr keeps it in place.
    Assignment(GeometryNode& geometry, Material& target) : material(&target, this)
    {
        ReferToWeakly(node, geometry);
    }

    // The material was replaced in place: the node re-reads what depends on it.
    void ReferenceReplaced(SceneNode*, SceneNode*) override
    {
        if (SceneNode* const target = node.Get())
            EffectiveMaterialChanged(*target);
    }

    weak_updateable_ptr<SceneNode, SceneNode> node;
    SceneNodeRef<Material> material;
};

ProductMaterialLayer::ProductMaterialLayer() = default;

ProductMaterialLayer::~ProductMaterialLayer() = default;

Material* ProductMaterialLayer::AsMaterial(SceneNode& node) { return dynamic_cast<Material*>(&node); }

ColourMap2D* ProductMaterialLayer::AsColourMap(SceneNode& node) { return Orvex::AsColourMap(node); }

std::optional<SceneChangeInvalidation> ProductMaterialLayer::SetMap(SceneNode& holder, std::uint32_t slot,
                                                                    ColourMap2D* map, float amount)
{
    return SetHolderMap(holder, slot, map, amount);
}

const ProductMaterialLayer::Assignment* ProductMaterialLayer::Find(const SceneNode& node) const
{
    // The address alone proves nothing: a new node can be allocated where a dead one stood, and
    // the weak pointer follows a node that was replaced. An entry counts only while its pointer
    // still equals its key.
    const auto found = assignments_.find(&node);
    if (found == assignments_.end() || found->second->node.Get() != &node)
        return nullptr;
    return found->second.get();
}

SceneNode* ProductMaterialLayer::GetEffectiveMaterial(GeometryNode& node) { return GetEffectiveMaterialOf(node); }

Material* ProductMaterialLayer::GetEffectiveMaterialOf(const GeometryNode& node) const
{
    if (assignments_.empty())
        return nullptr;
    // The nearest assignment wins, so a node's own material hides that of its parent.
    for (const SceneNode* n = &node; n != nullptr; n = n->GetParent())
        if (const Assignment* const assignment = Find(*n))
            return assignment->material.Get();
    return nullptr;
}

void ProductMaterialLayer::SetMaterial(GeometryNode& node, Material* material)
{
    // Erasing first matters: emplace keeps an existing entry, so the old material, or a dead
    // node's leftover at this address, would otherwise stay.
    assignments_.erase(&node);
    if (material != nullptr) {
        if (assignments_.size() >= purgeAt_)
            DropDeadAssignments();
        assignments_.emplace(&node, std::make_unique<Assignment>(node, *material));
    }
    // Comes after the table is updated, so that a node asking for its material now sees the new
    // one; it also runs when a material is taken away.
    EffectiveMaterialChanged(node);
}

void ProductMaterialLayer::ReleaseParts(SceneNode& node)
{
    if (auto* const nesting = dynamic_cast<NestingMaterial*>(&node))
        nesting->DropParts();
}

void ProductMaterialLayer::Clear() { assignments_.clear(); }

void ProductMaterialLayer::DropDeadAssignments()
{
    std::erase_if(assignments_, [](const auto& entry) { return entry.second->node.Get() != entry.first; });
    // With 100 entries left the next sweep waits until there are 264, which spreads its cost over
    // many assignments.
    purgeAt_ = 2 * assignments_.size() + 64;
}

OcclusionDependence ProductMaterialLayer::GetOcclusionDependence(Scene& scene)
{
    OcclusionDependence dependence;
    // Looks at the scene's direct children alone; one dependent material is enough to set a flag.
    for (const SceneNodeRef<SceneNode>& child : scene.GetChildren()) {
        const auto* const material = dynamic_cast<const Material*>(child.Get());
        if (material == nullptr)
            continue;
        dependence.onSamplesOrDistance |= material->DependsOnOcclusionSettings();
        dependence.onFactor |= material->DependsOnOcclusionAmount();
    }
    return dependence;
}

std::wstring ProductMaterialLayer::GetTextureCacheFolder() { return Orvex::GetTextureCacheFolder(); }

std::wstring ProductMaterialLayer::GetTextureCacheFile(const std::wstring& source)
{
    return Orvex::GetTextureCacheFile(source);
}

void ProductMaterialLayer::PurgeTextureCacheFile(const std::wstring& cacheFile)
{
    Orvex::PurgeTextureCacheFile(cacheFile);
}

ProductMaterialLayer& GetProductMaterialLayer()
{
    static ProductMaterialLayer layer;
    return layer;
}

} // namespace Orvex
