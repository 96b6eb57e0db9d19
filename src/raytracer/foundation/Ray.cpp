/*
 * Builds the rays of a trace and turns their filled hit records into samples. An eye ray that
 * meets a material yields that material's sample and on a miss yields the background, while shadow
 * and photon rays yield nothing on a miss and occlusion rays only add to their owner's total.
 * Reflection and transmission rays are derived from an incoming eye ray, which must still hold its
 * hit, and carry its neighbour rays through the bounce to first order. Those neighbours give the
 * surface steps, which are worked out on the first request after a new hit is announced.
 */
#include "foundation/Ray.h"

#include "foundation/BackgroundSample.h"
#include "foundation/RayBias.h"
#include "foundation/Sample.h"
#include "foundation/TraceContext.h"
#include "foundation/TraceServices.h"

#include <cmath>
#include <memory>
#include <tuple>

namespace Orvex {

// The bias is read once here, so a later SetRayBias leaves rays that already exist unchanged.
Ray::Ray(const Point& origin_, const Vector3& direction_, const RayHit& originHit, Kind kind)
    : BasicRay{origin_, direction_},
      originObject(originHit.object),
      originPrimitive(originHit.primitive),
      minDistance(GetRayBias()),
      kind_(kind)
{
}

Ray& Ray::CopyRay(const Ray& other)
{
    // The qualified call picks Ray's own assignment whatever the real class is. The kind stays
    // too: a transmission ray that receives an eye ray's fields still answers IsTransmission.
    if (this != &other)
        Ray::operator=(other);
    return *this;
}

EyeRay::EyeRay(const Point& origin_, const Vector3& direction_, const RayHit& originHit)
    : EyeRay(origin_, direction_, originHit, Kind::Eye)
{
}

EyeRay::EyeRay(const Point& origin_, const Vector3& direction_, const RayHit& originHit, Kind kind)
    : Ray(origin_, direction_, originHit, kind)
{
}

Vector2 EyeRay::GetSurfaceStepX() const
{
    ResolveSurfaceSteps();
    return stepX_;
}

Vector2 EyeRay::GetSurfaceStepY() const
{
    ResolveSurfaceSteps();
    return stepY_;
}

// Only raises a flag; the getters do the work later. Without a hit the flag and the steps stay as
// they were.
void EyeRay::ForgetNeighbourParameters()
{
    if (HasHit())
        stepsPending_ = true;
}

void EyeRay::ResolveSurfaceSteps() const
{
    // SurfaceSteps dereferences both halves of the hit, hence the second test. Until there is a
    // hit the flag stays raised and the getters return the steps they last held.
    if (!stepsPending_ || !HasHit())
        return;
    stepsPending_ = false;
    // The steps are cached from the neighbours and surface parameter as they are now. A later
    // change to either shows only after ForgetNeighbourParameters raises the flag again.
    std::tie(stepX_, stepY_) = GetHit().SurfaceSteps(neighbours, surfaceParameter);
}

namespace {

// Chain rule over the two surface parameters, taken in object space and then turned to world
// space. A step of (0.5, 2) with dPdu (1, 0, 0) and dPdv (0, 3, 0) gives the object offset (0.5,
// 6, 0). The ray must have a hit, since both halves are dereferenced.
Vector3 PositionStep(const Ray& ray, const Vector2& surfaceStep)
{
    TraceServices& services = GetTraceServices();
    const Vector3 dPdu = services.GetPositionDerivative(*ray.hitPrimitive, 0);
    const Vector3 dPdv = services.GetPositionDerivative(*ray.hitPrimitive, 1);
    return services.ToWorldDirection(*ray.hitObject, surfaceStep.x * dPdu + surfaceStep.y * dPdv);
}

// The sample the facing's material makes for the current ray's hit, spawned at once when the
// context asks.
Sample* CreateHitSample(const HitFacing& facing, TraceContext& context)
{
    Sample* sample = nullptr;
    {
        // The facing is in scope only while the material makes its sample; the block closes before
        // Spawn runs.
        const ScopedHitFacing scoped(context, facing);
        sample = GetTraceServices().CreateSample(*facing.material, context);
    }
    if (sample != nullptr && context.spawnImmediately)
        sample->Spawn(context);
    return sample;
}

} // namespace

Vector3 EyeRay::GetPositionStepX() const { return PositionStep(*this, GetSurfaceStepX()); }

Vector3 EyeRay::GetPositionStepY() const { return PositionStep(*this, GetSurfaceStepY()); }

// The cross product's length is the area of the parallelogram the two steps span: (2, 0, 0) and
// (0, 3, 0) give 6. The order of the factors affects only the sign, which Length drops.
float EyeRay::GetFootprintArea() const { return Length(Cross(GetPositionStepY(), GetPositionStepX())); }

// The steps come through the virtual getters, so the ray's class decides them: an eye ray resolves
// its neighbours, a shadow ray's zero steps give zero normal steps, and other rays use the small
// constant step. The ray must have a hit.
void ComputeShadingDerivatives(const Ray& ray, Normal& stepX, Normal& stepY)
{
    TraceServices& services = GetTraceServices();
    const Normal dNdu = services.GetNormalDerivativeU(*ray.hitPrimitive);
    const Normal dNdv = services.GetNormalDerivativeV(*ray.hitPrimitive);
    const Vector2 sx = ray.GetSurfaceStepX();
    const Vector2 sy = ray.GetSurfaceStepY();
    stepX = services.ToWorldNormal(*ray.hitObject, sx.x * dNdu + sx.y * dNdv);
    stepY = services.ToWorldNormal(*ray.hitObject, sy.x * dNdu + sy.y * dNdv);
}

Sample* EyeRay::Trace(TraceContext& context) { return TraceHit(context, false); }

Sample* EyeRay::TraceHit(TraceContext& context, bool backgroundWithoutMaterial)
{
    const ScopedCurrentRay current(context, this);
    if (HasHit()) {
        const HitFacing facing = FaceHit(GetHit(), direction);
        // Must come before the material runs, or a material asking for the footprint could get
        // steps left from an earlier hit.
        ForgetNeighbourParameters();
        if (facing.material != nullptr)
            return CreateHitSample(facing, context);
        // A plain eye ray ends here with null on a surface without a material; a reflection ray
        // passes true and goes on to the background as if it had missed.
        if (!backgroundWithoutMaterial)
            return nullptr;
    }
    return CreateBackgroundSample(GetTraceServices().GetBackground(), *this, context);
}

PrimaryEyeRay::PrimaryEyeRay(const Point& origin_, const Vector3& direction_)
    : EyeRay(origin_, direction_, {}, Kind::Primary)
{
}

// The arguments are taken by value because they may be this ray's own origin and direction, which
// are destroyed before the new ray is built.
void PrimaryEyeRay::Restart(Point origin_, Vector3 direction_)
{
    // Built in place: a new ray assigned over this one would pass through memory twice.
    std::destroy_at(this);
    // Everything returns to its constructed state: the hit is cleared, the bias is read afresh and
    // framebufferSample is null, so the neighbours and that pointer must be filled again
    // afterwards.
    std::construct_at(this, origin_, direction_);
}

FinalGatherRay::FinalGatherRay(const Point& origin_, const Vector3& direction_, const RayHit& originHit)
    : EyeRay(origin_, direction_, originHit)
{
}

namespace {

// Holds for directions of any length, as hitDistance counts in multiples of the direction.
Point HitPoint(const Ray& incoming) { return incoming.origin + incoming.hitDistance * incoming.direction; }

// Turns g in place to face the incoming direction d.
void FaceIncoming(Normal& g, const Vector3& d)
{
    if (Dot(g, d) > 0.0f)
        g.Negate();
}

// A shading normal tilted away from g can send the mirrored ray below the surface. It is then
// mirrored about g instead, which faces the incoming ray and so gives a direction on the outer
// side: d (0, 0, -1) with g (0, 0, 1) gives (0, 0, 1).
Vector3 ReflectedDirection(const Vector3& d, const Normal& n, Normal& g)
{
    FaceIncoming(g, d);
    Vector3 r = Reflect(d, n);
    if (Dot(r, g) < 0.0f)
        r = d - 2.0f * Dot(d, g) * g;
    return Normalise(r);
}

struct NormalSteps {
    Normal x;
    Normal y;
};

NormalSteps GetNormalSteps(const EyeRay& incoming, const Normal& n, const Normal* nx, const Normal* ny)
{
    NormalSteps steps;
    // Both neighbour normals are needed; if either is null, both steps come from the hit
    // primitive.
    if (nx != nullptr && ny != nullptr) {
        steps.x = *nx - n;
        steps.y = *ny - n;
    } else {
        ComputeShadingDerivatives(incoming, steps.x, steps.y);
    }
    return steps;
}

} // namespace

ReflectionRay::ReflectionRay(const EyeRay& incoming, const Normal& n, const Normal& nx, const Normal& ny, Normal& g)
    : ReflectionRay(incoming, n, g, &nx, &ny)
{
}

ReflectionRay::ReflectionRay(const EyeRay& incoming, const Normal& n, Normal& g)
    : ReflectionRay(incoming, n, g, nullptr, nullptr)
{
}

// The base initialiser runs first, so g is already turned and origin and direction already
// describe the reflected ray when the body reads them.
ReflectionRay::ReflectionRay(const EyeRay& incoming, const Normal& n, Normal& g, const Normal* nx, const Normal* ny)
    : EyeRay(HitPoint(incoming), ReflectedDirection(incoming.direction, n, g), incoming.GetHit())
{
    const Vector3& d = incoming.direction;
    const NormalSteps dn = GetNormalSteps(incoming, n, nx, ny);
    const float dDotN = Dot(d, n);
    // Differentiates R = D - 2 (D . N) N, with dd running from the neighbour to the ray. On a flat
    // surface with n (0, 0, 1) and d (0, 0, -1), a neighbour direction (0.1, 0, -1) gives dd
    // (-0.1, 0, 0) and q 0, so the reflected neighbour is (0.1, 0, 1). It is not normalised again.
    const auto transfer = [&](const BasicRay& neighbour, const Normal& dN, const Vector3& positionStep) {
        const Vector3 dd = d - neighbour.direction;
        const float q = Dot(n, dd) - Dot(d, dN);
        return BasicRay{origin + positionStep, direction - dd + 2.0f * (q * n - dDotN * dN)};
    };
    // The position step moves the neighbour's origin to where it meets the hit surface; asking for
    // it resolves the incoming ray's steps if they are still pending.
    neighbours.rayX = transfer(incoming.neighbours.rayX, dn.x, incoming.GetPositionStepX());
    neighbours.rayY = transfer(incoming.neighbours.rayY, dn.y, incoming.GetPositionStepY());
}

Sample* ReflectionRay::Trace(TraceContext& context) { return TraceHit(context, true); }

TransmissionRay::TransmissionRay(const EyeRay& incoming, const Normal& n, const Normal& nx, const Normal& ny,
                                 Normal& g, float eta)
    : TransmissionRay(incoming, n, g, eta, &nx, &ny)
{
}

TransmissionRay::TransmissionRay(const EyeRay& incoming, const Normal& n, Normal& g, float eta)
    : TransmissionRay(incoming, n, g, eta, nullptr, nullptr)
{
}

TransmissionRay::TransmissionRay(const EyeRay& incoming, const Normal& n, Normal& g, float eta, const Normal* nx,
                                 const Normal* ny)
    : EyeRay(HitPoint(incoming), Normalise(Refract(incoming.direction, n, eta)), incoming.GetHit(), Kind::Transmission)
{
    const Vector3& d = incoming.direction;
    // Refraction uses n alone; g is turned purely for the caller, who gets it back through the
    // reference.
    FaceIncoming(g, d);
    const NormalSteps dn = GetNormalSteps(incoming, n, nx, ny);
    const float dDotN = Dot(d, n);
    const float nDotT = Dot(n, direction);
    // T = eta D - mu N. With eta 1 and a unit d the ray goes straight on, so mu and f are both 0
    // and each neighbour keeps its own incoming direction.
    const float mu = eta * dDotN - nDotT;
    const float f = eta - eta * eta * dDotN / nDotT;
    // First-order transfer of the direction change dd = Dx - D: dT = eta dd - (mu dN + dmu N),
    // with dmu = f (N . dd + D . dN). (Taking dd the other way round bends the neighbours
    // away from the refracted ray, even where eta is 1.)
    const auto transfer = [&](const BasicRay& neighbour, const Normal& dN, const Vector3& positionStep) {
        const Vector3 dd = neighbour.direction - d;
        const float dmu = f * (Dot(n, dd) + Dot(d, dN));
        return BasicRay{origin + positionStep, direction + eta * dd - (mu * dN + dmu * n)};
    };
    neighbours.rayX = transfer(incoming.neighbours.rayX, dn.x, incoming.GetPositionStepX());
    neighbours.rayY = transfer(incoming.neighbours.rayY, dn.y, incoming.GetPositionStepY());
}

ProbeRay::ProbeRay(const Point& origin_, const Vector3& direction_, float maxDistance_, const RayHit& originHit)
    : ProbeRay(origin_, direction_, maxDistance_, originHit, Kind::Probe)
{
}

ProbeRay::ProbeRay(const Point& origin_, const Vector3& direction_, float maxDistance_, const RayHit& originHit,
                   Kind kind)
    : Ray(origin_, direction_, originHit, kind)
{
    // Set in the body because Ray's constructor takes no maximum and leaves it infinite.
    maxDistance = maxDistance_;
}

ShadowRay::ShadowRay(const Point& origin_, const Vector3& direction_, const RayHit& originHit)
    : ShadowRay(origin_, direction_, kFloatMax, originHit)
{
}

ShadowRay::ShadowRay(const Point& origin_, const Vector3& direction_, float maxDistance_, const RayHit& originHit)
    : ProbeRay(origin_, direction_, maxDistance_, originHit, Kind::Shadow)
{
}

Sample* ShadowRay::Trace(TraceContext& context)
{
    const ScopedCurrentRay current(context, this);
    if (!HasHit())
        return nullptr;
    // A blocked ray needs no material to end its sample.
    const bool stops = !ignoreOpacity && blocked;
    // A blocked ray skips the facing lookup. Its empty facing has no material, but the stops test
    // below comes first, so the null is not taken for a surface without one.
    const HitFacing facing = stops ? HitFacing{} : FaceHit(GetHit(), direction);
    Material* const material = facing.material;
    // With ignoreOpacity set, neither blocked nor an opaque material ends the sample here, and the
    // material is asked for a sample instead.
    if (stops || (!ignoreOpacity && material != nullptr && GetTraceServices().IsOpaque(*material, *hitObject))) {
        context.EndShadowSample();
        return nullptr;
    }
    if (material == nullptr)
        return nullptr;
    return CreateHitSample(facing, context);
}

OcclusionRay::OcclusionRay(const Point& origin_, const Vector3& direction_, float maxDistance_,
                           const RayHit& originHit, float weight_)
    : ProbeRay(origin_, direction_, maxDistance_, originHit), weight(weight_)
{
}

// Keeps origin, direction and maximum distance, so distances stay measured from the same point.
// The current hit becomes the origin hit, which keeps the intersection from finding the same
// primitive again.
OcclusionRay OcclusionRay::Continue(float factor, Sample** slot) const
{
    OcclusionRay next(origin, direction, maxDistance, GetHit(), factor * weight);
    next.minDistance = hitDistance;
    next.SetOwner(owner, slot);
    return next;
}

Sample* OcclusionRay::Trace(TraceContext& context)
{
    TraceServices& services = GetTraceServices();
    // Without an owner the total is null and add does nothing, though the ray is still followed.
    float* const total = owner != nullptr ? services.GetOcclusionTotal(*owner) : nullptr;
    const auto add = [total](float amount) {
        if (total != nullptr)
            *total += amount;
    };
    if (!HasHit()) {
        // Nothing further blocks the ray, so what the surfaces passed have taken away is the
        // occlusion. Two surfaces of transparency 0.5 and 0.4, starting from weight 1, leave
        // weight 0.2 and add 0.8.
        add(1.0f - weight);
        return nullptr;
    }
    float transparency = 1.0f;
    if (Material* const material = EvaluateHitFacing(GetHit(), direction))
        transparency = services.GetTransparency(*material, *hitObject);
    // A NaN transparency counts as opaque, so it cannot spread through the weight into the total.
    // A surface without a material keeps transparency 1 and lets the ray pass unchanged.
    if (transparency == 0.0f || std::isnan(transparency)) {
        add(1.0f);
        return nullptr;
    }
    Sample* slot = nullptr;
    // The slot is only a place for the continued ray's result and is not read; the occlusion
    // reaches the owner through its total.
    OcclusionRay next = Continue(transparency, &slot);
    const ScopedCurrentRay current(context, this);
    context.Trace(next);
    return nullptr;
}

PhotonRay::PhotonRay(const Point& origin_, const Vector3& direction_, LightPhotonSample* photon_,
                     float continuationProbability_, const RayHit& originHit, std::uint8_t flag_,
                     float minimumDistance)
    : Ray(origin_, direction_, originHit, Kind::Photon),
      photon(photon_),
      continuationProbability(continuationProbability_),
      flag(flag_),
      minDistanceSquared(minimumDistance * minimumDistance)
{
}

Sample* PhotonRay::Trace(TraceContext& context)
{
    const ScopedCurrentRay current(context, this);
    // Compares squared lengths, which spares a root and allows for directions that are not of unit
    // length. With a minimum of 2, stored as 4, a direction of length 2 hit at 0.5 gives 1 and is
    // ignored. The negated test also rejects an equal length or a NaN.
    if (!HasHit() || !(Dot(direction, direction) * (hitDistance * hitDistance) > minDistanceSquared))
        return nullptr;
    const HitFacing facing = FaceHit(GetHit(), direction);
    return facing.material != nullptr ? CreateHitSample(facing, context) : nullptr;
}

} // namespace Orvex
