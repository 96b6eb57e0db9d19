#include "geometry/SurfaceMaterial.h"

#include "foundation/TraceServices.h"
#include "scene/GeometryNode.h"
#include "scene/MaterialLayer.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

Material* ResolveSideMaterial(const GeometryNode& node)
{
    if (Material* const replacement = GetMaterialOverride().material)
        return replacement;
    MaterialLayer& layer = GetMaterialLayer();
    SceneNode* const effective = layer.GetEffectiveMaterial(const_cast<GeometryNode&>(node));
    return effective != nullptr ? layer.AsMaterial(*effective) : nullptr;
}

bool CastsShadowsFor(const Material* material) { return material != nullptr; }

bool IsOpaqueFor(const Material* material, const Intersectable& object)
{
    return material != nullptr && GetTraceServices().IsOpaque(*material, object);
}

} // namespace Orvex
