#include "foundation/Ray.h"
#include "foundation/TraceServices.h"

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

std::pair<Vector2, Vector2> RayHit::ResolveTransformedPoints(const RayNeighbours& neighbours) const
{
    TraceServices& services = GetTraceServices();
    const Normal geometricNormal = services.GetGeometricNormal(*primitive);
    const BasicRay objectX = services.ToObjectSpace(*object, neighbours.rayX);
    const BasicRay objectY = services.ToObjectSpace(*object, neighbours.rayY);
    return services.IntersectRays(*primitive, geometricNormal, objectX, objectY);
}

} // namespace Orvex
