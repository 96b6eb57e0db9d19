/*
 * Picks the material for a side of a surface and answers shadow and opacity questions about it.
 * The answers come from one process-wide rules object when it is installed, and otherwise from the
 * global override and then the node's effective material.
 */
#include "geometry/SurfaceMaterial.h"

#include "foundation/TraceServices.h"
#include "scene/GeometryNode.h"
#include "scene/MaterialLayer.h"
#include "scene/SceneGlobals.h"

#include <atomic>

namespace Orvex {

namespace {

// The release store pairs with the acquire loads below, so a thread that sees the pointer also
// sees the rules built before it was stored.
std::atomic<const SurfaceMaterialRules*> installedRules{nullptr};

} // namespace

void SetSurfaceMaterialRules(const SurfaceMaterialRules* rules)
{
    installedRules.store(rules, std::memory_order_release);
}

Material* ResolveSideMaterial(const GeometryNode& node, const std::optional<std::uint64_t>& subMaterialIndex,
                              bool front)
{
    if (const SurfaceMaterialRules* const rules = installedRules.load(std::memory_order_acquire))
        return rules->Resolve(node, subMaterialIndex, front);
    // Reached without rules alone; installed rules must apply the override themselves.
    if (Material* const replacement = GetMaterialOverride().material)
        return replacement;
    MaterialLayer& layer = GetMaterialLayer();
    SceneNode* const effective = layer.GetEffectiveMaterial(const_cast<GeometryNode&>(node));
    return effective != nullptr ? layer.AsMaterial(*effective) : nullptr;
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
