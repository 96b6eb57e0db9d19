/*
 * Works out how a ray meets a hit, through the trace services: the side it arrives on with that
 * side's material, and where its neighbour rays land in surface parameters. Object and primitive
 * are both dereferenced, so the hit must be complete.
 */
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
    // The side chooses the material, so front must be settled first.
    facing.material = services.GetMaterial(*hit.object, *hit.primitive, facing.front);
    return facing;
}

Material* EvaluateHitFacing(const RayHit& hit, const Vector3& direction) { return FaceHit(hit, direction).material; }

std::pair<Vector2, Vector2> RayHit::SurfaceSteps(const RayNeighbours& neighbours, const Vector2& hitParameter) const
{
    TraceServices& services = GetTraceServices();
    const Normal geometricNormal = services.GetGeometricNormal(*primitive);
    // The neighbours go to object space to match the primitive's normal, which is not transformed
    // here.
    const BasicRay objectX = services.ToObjectSpace(*object, neighbours.rayX);
    const BasicRay objectY = services.ToObjectSpace(*object, neighbours.rayY);
    const auto [parameterX, parameterY] = services.IntersectRays(*primitive, geometricNormal, objectX, objectY);
    // A hit at (0.25, 0.5) whose X neighbour lands at (0.5, 0.5) gives the X step (0.25, 0).
    return {{parameterX.x - hitParameter.x, parameterX.y - hitParameter.y},
            {parameterY.x - hitParameter.x, parameterY.y - hitParameter.y}};
}

} // namespace Orvex
