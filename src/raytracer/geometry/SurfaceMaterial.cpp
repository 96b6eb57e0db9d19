#include "geometry/SurfaceMaterial.h"

#include "foundation/TraceServices.h"
#include "scene/GeometryNode.h"
#include "scene/MaterialLayer.h"
#include "scene/SceneGlobals.h"

#include <atomic>

namespace Orvex {

namespace {

std::atomic<const SurfaceMaterialRules*> installedRules{nullptr};

} // namespace

void SetSurfaceMaterialRules(const SurfaceMaterialRules* rules)
{
    installedRules.store(rules, std::memory_order_release);
}

Material* ResolveSideMaterial(const GeometryNode& node, std::optional<std::uint64_t> subMaterialIndex, bool front)
{
    MaterialLayer& layer = GetMaterialLayer();
    SceneNode* const effective = layer.GetEffectiveMaterial(const_cast<GeometryNode&>(node));
    Material* const material = effective != nullptr ? layer.AsMaterial(*effective) : nullptr;
    if (const SurfaceMaterialRules* const rules = installedRules.load(std::memory_order_acquire))
        return rules->Resolve(material, subMaterialIndex, front);
    if (Material* const replacement = GetMaterialOverride().material)
        return replacement;
    return material;
}

bool CastsShadowsFor(const Material* material)
{
    if (material == nullptr)
        return false;
    const SurfaceMaterialRules* const rules = installedRules.load(std::memory_order_acquire);
    return rules == nullptr || rules->CastsShadows(*material);
}

bool IsOpaqueFor(const Material* material, const Intersectable& object)
{
    return material != nullptr && GetTraceServices().IsOpaque(*material, object);
}

} // namespace Orvex
