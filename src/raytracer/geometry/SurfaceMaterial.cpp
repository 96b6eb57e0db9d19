#include "geometry/SurfaceMaterial.h"

#include "foundation/TraceServices.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

Material* ResolveSideMaterial() { return GetMaterialOverride().material; }

bool IsOpaqueFor(const Material* material, const Intersectable& object)
{
    return material != nullptr && GetTraceServices().IsOpaque(*material, object);
}

} // namespace Orvex
