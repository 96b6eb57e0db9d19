/*
 * Decides which material a hit side shows, through one stateless rules object shared by all
 * callers. The effective material is narrowed to a sub-material, then to a side, and only then
 * weighed against the override, so AllowsOverride is asked of the final part and not of the
 * material that nests it.
 */
#include "materials/MaterialResolution.h"

#include "geometry/SurfaceMaterial.h"
#include "lights/PortalLight.h"
#include "materials/Material.h"
#include "materials/ProductMaterialLayer.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

namespace {

class ResolutionRules final : public SurfaceMaterialRules {
public:
    Material* Resolve(const GeometryNode& node, const std::optional<std::uint64_t>& subMaterialIndex,
                      bool front) const override
    {
        Material* material = GetProductMaterialLayer().GetEffectiveMaterialOf(node);
        // Without an index a multi-sub material is not descended into.
        if (material != nullptr && subMaterialIndex) {
            // A cycle of multi-sub materials ends as no material.
            for (unsigned level = 0; material != nullptr && material->GetSubMaterialCount() > 0; ++level) {
                // Checked before stepping down, so 16 steps are allowed and a material that still
                // has sub-materials after them becomes null.
                if (level == kMaterialNestingLimit) {
                    material = nullptr;
                    break;
                }
                // The same index is used at each level.
                material = material->GetSubMaterial(*subMaterialIndex);
            }
        }
        if (material != nullptr)
            material = front ? material->GetFrontMaterial() : material->GetBackMaterial();
        // A portal's opening is no surface of the model: even "override all" leaves it open.
        if (material != nullptr && material == GetPortalLightMaterial())
            return material;
        const MaterialOverride& override = GetMaterialOverride();
        // A surface without a material, including one whose cycle ended as null, takes the
        // override whatever overrideAll says.
        if (override.material != nullptr &&
            (material == nullptr || material->AllowsOverride() || override.overrideAll))
            return override.material;
        return material;
    }

    bool CastsShadows(const Material& material) const override { return material.CastsShadows(); }
};

} // namespace

const SurfaceMaterialRules& GetMaterialResolutionRules()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ResolutionRules rules;
    return rules;
}

} // namespace Orvex
