#include "foundation/Ray.h"
#include "foundation/TraceServices.h"

#include <tuple>

namespace Orvex {

Material* EvaluateHitFacing(const RayHit& hit, const Vector3& direction)
{
    TraceServices& services = GetTraceServices();
    const Normal normal = services.ToWorldNormal(*hit.object, services.GetGeometricNormal(*hit.primitive));
    // A NaN product counts as front.
    const bool front = !(Dot(direction, normal) >= 0.0f);
    return services.GetMaterial(*hit.object, *hit.primitive, front);
}

void RayHit::ResolveTransformedPoints(RayNeighbours& neighbours) const
{
    TraceServices& services = GetTraceServices();
    const BasicRay objectX = services.ToObjectSpace(*object, neighbours.rayX);
    const BasicRay objectY = services.ToObjectSpace(*object, neighbours.rayY);
    std::tie(neighbours.parameterX, neighbours.parameterY) = services.IntersectRays(*primitive, objectX, objectY);
}

} // namespace Orvex
