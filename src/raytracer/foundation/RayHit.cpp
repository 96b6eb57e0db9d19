#include "foundation/Ray.h"
#include "foundation/TraceServices.h"

#include <tuple>

namespace Orvex {

HitFacing FaceHit(const RayHit& hit, const Vector3& direction)
{
    TraceServices& services = GetTraceServices();
    HitFacing facing;
    facing.objectNormal = services.GetGeometricNormal(*hit.primitive);
    facing.worldNormal = services.ToWorldNormal(*hit.object, facing.objectNormal);
    // A NaN product counts as front.
    facing.front = !(Dot(direction, facing.worldNormal) >= 0.0f);
    facing.material = services.GetMaterial(*hit.object, *hit.primitive, facing.front);
    return facing;
}

Material* EvaluateHitFacing(const RayHit& hit, const Vector3& direction) { return FaceHit(hit, direction).material; }

void RayHit::ResolveTransformedPoints(RayNeighbours& neighbours) const
{
    ResolveTransformedPoints(neighbours, GetTraceServices().GetGeometricNormal(*primitive));
}

void RayHit::ResolveTransformedPoints(RayNeighbours& neighbours, const Normal& geometricNormal) const
{
    TraceServices& services = GetTraceServices();
    const BasicRay objectX = services.ToObjectSpace(*object, neighbours.rayX);
    const BasicRay objectY = services.ToObjectSpace(*object, neighbours.rayY);
    std::tie(neighbours.parameterX, neighbours.parameterY) =
        services.IntersectRays(*primitive, geometricNormal, objectX, objectY);
}

} // namespace Orvex
