#pragma once
// The material layer of the renderer: materials among scene nodes, the materials of geometry
// nodes, what the scene's materials depend on; the maps' half goes to the maps layer.
#include "scene/MaterialLayer.h"
#include "scene/SceneNodeRef.h"

#include <memory>
#include <unordered_map>

namespace Orvex {

class ProductMaterialLayer final : public MaterialLayer {
public:
    ProductMaterialLayer();
    ~ProductMaterialLayer();
    ProductMaterialLayer(const ProductMaterialLayer&) = delete;
    ProductMaterialLayer& operator=(const ProductMaterialLayer&) = delete;

    Material* AsMaterial(SceneNode& node) override;
    ColourMap2D* AsColourMap(SceneNode& node) override;
    std::optional<SceneChangeInvalidation> SetMap(SceneNode& holder, std::uint32_t slot, ColourMap2D* map,
                                                  float amount) override;

    // Read by every worker at once while a pass runs; written only between passes.
    SceneNode* GetEffectiveMaterial(GeometryNode& node) override;
    // The same as a material, without a cast: the hot path of every hit.
    Material* GetEffectiveMaterialOf(const GeometryNode& node) const;
    // The node hears of it (MaterialChanged), and again whenever its material is replaced in place.
    void SetMaterial(GeometryNode& node, Material* material) override;
    void ReleaseParts(SceneNode& node) override;

    OcclusionDependence GetOcclusionDependence(Scene& scene) override;

    std::wstring GetTextureCacheFolder() override;
    std::wstring GetTextureCacheFile(const std::wstring& source) override;
    void PurgeTextureCacheFile(const std::wstring& cacheFile) override;

    // Forgets every assignment (ClearScene).
    void Clear();

private:
    class Assignment;

    // The entry of a node that is still alive, or null.
    const Assignment* Find(const SceneNode& node) const;
    void DropDeadAssignments();

    std::unordered_map<const SceneNode*, std::unique_ptr<Assignment>> assignments_;
    std::size_t purgeAt_ = 64;
};

// The layer installed at start-up.
ProductMaterialLayer& GetProductMaterialLayer();

} // namespace Orvex
