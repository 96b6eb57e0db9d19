#pragma once
// What the message handlers ask of the materials and maps layer: which nodes are materials,
// colour maps and map holders, the materials of geometry nodes, what the scene's materials
// depend on, and the texture cache files. The layer installs its implementation at start-up,
// before the render thread applies any change.
#include "foundation/SceneChangeInvalidation.h"
#include "scene/InstalledLayer.h"
#include "scene/RenderSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Orvex {

class ColourMap2D;
class GeometryNode;
class Material;
class Scene;
class SceneNode;

class MaterialLayer {
public:
    // The node as a material, or null.
    virtual Material* AsMaterial(SceneNode& node) = 0;
    // The node as a colour map, or null.
    virtual ColourMap2D* AsColourMap(SceneNode& node) = 0;
    // Binds the map (null: none) with its weight to a slot of a map holder and returns the
    // holder's bits; none when the node holds no map slots. Throws std::out_of_range for a slot
    // beyond the holder's slots.
    virtual std::optional<SceneChangeInvalidation> SetMap(SceneNode& holder, std::uint32_t slot, ColourMap2D* map,
                                                          float amount) = 0;

    // The node's own material, else that of the nearest geometry node above that has one; null
    // when none has.
    virtual SceneNode* GetEffectiveMaterial(GeometryNode& node) = 0;
    // Replaces the node's own material (null: none).
    virtual void SetMaterial(GeometryNode& node, Material* material) = 0;

    // A material that names other materials lets go of them; any other node is left alone.
    // Clearing the scene asks every node first, so that materials naming themselves or each
    // other are freed with the node table.
    virtual void ReleaseParts(SceneNode& node) = 0;

    // What the materials among the scene's children depend on.
    virtual OcclusionDependence GetOcclusionDependence(Scene& scene) = 0;

    // The texture cache folder of this process, ending in "/".
    virtual std::wstring GetTextureCacheFolder() = 0;
    // The cache file of a source texture.
    virtual std::wstring GetTextureCacheFile(const std::wstring& source) = 0;
    // Marks an existing cache file stale, so that the next load of its source rebuilds it.
    virtual void PurgeTextureCacheFile(const std::wstring& cacheFile) = 0;

protected:
    ~MaterialLayer() = default;
};

// Installs the implementation (null: none); not owned.
inline void SetMaterialLayer(MaterialLayer* layer)
{
    InstalledLayer<MaterialLayer>::Set(layer);
}
// Throws std::logic_error when none is installed.
inline MaterialLayer& GetMaterialLayer()
{
    return InstalledLayer<MaterialLayer>::Get("No material layer is installed");
}
// Null when none is installed: then no node is a material.
inline MaterialLayer* FindMaterialLayer()
{
    return InstalledLayer<MaterialLayer>::Find();
}

} // namespace Orvex
