/*
 * Moves four rays into SSE registers and back. Load gathers the ray fields, derives the reciprocal
 * directions and turns each ray's kind and flags into element masks; the traversal then works on
 * the packet, and Store writes the results to the same rays. The packet holds plain pointers, so
 * all four rays must be non-null and outlive it.
 */
#include "foundation/RayPacket4.h"

#include <limits>

namespace Orvex {
namespace {

// Indexed by a bool: false gives no bits, true gives all 32.
const std::uint32_t kElementMask[2] = {0u, ~0u};

__m128 Gather(Ray* const (&rays)[4], float Ray::*field)
{
    return _mm_setr_ps(rays[0]->*field, rays[1]->*field, rays[2]->*field, rays[3]->*field);
}

__m128 GatherVector(Ray* const (&rays)[4], Vector3 BasicRay::*vector, float Vector3::*axis)
{
    return _mm_setr_ps((rays[0]->*vector).*axis, (rays[1]->*vector).*axis, (rays[2]->*vector).*axis,
                       (rays[3]->*vector).*axis);
}

Mask4 LoadMask(const std::uint32_t (&elements)[4])
{
    // The unaligned load is needed because a plain uint32 array need not start on a 16-byte
    // boundary.
    return AsMask(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(elements))));
}

// Estimate plus one Newton step; an infinite estimate of either sign (a zero
// or denormal component) leaves all four estimates as they are, since the
// Newton step would turn it into NaN or flip its sign.
__m128 Reciprocal(__m128 d)
{
    const __m128 r = _mm_rcp_ps(d);
    // Clearing the sign bit lets one comparison catch both infinities.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), r);
    const __m128 infinite = _mm_cmpeq_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity()));
    if (_mm_movemask_ps(infinite) != 0)
        return r;
    // For d = 4 and an estimate of 0.249 the step gives 0.249 * (2 - 0.996) = 0.249996.
    return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(r, d)));
}

} // namespace

RayPacket4::RayPacket4(Ray* ray0, Ray* ray1, Ray* ray2, Ray* ray3, bool mixedDirectionsAllowed)
    : RayPacket4({ray0, ray1, ray2, ray3}, mixedDirectionsAllowed)
{
}

RayPacket4::RayPacket4(Ray* const (&packetRays)[4], bool mixedDirectionsAllowed)
    : originX(_mm_setzero_ps()), originY(_mm_setzero_ps()), originZ(_mm_setzero_ps()),
      directionX(_mm_setzero_ps()), directionY(_mm_setzero_ps()), directionZ(_mm_setzero_ps()),
      inverseX(_mm_setzero_ps()), inverseY(_mm_setzero_ps()), inverseZ(_mm_setzero_ps()),
      rays{packetRays[0], packetRays[1], packetRays[2], packetRays[3]}, mixedDirections(mixedDirectionsAllowed)
{
    Load();
}

void RayPacket4::Load()
{
    originX = GatherVector(rays, &BasicRay::origin, &Vector3::x);
    originY = GatherVector(rays, &BasicRay::origin, &Vector3::y);
    originZ = GatherVector(rays, &BasicRay::origin, &Vector3::z);
    directionX = GatherVector(rays, &BasicRay::direction, &Vector3::x);
    directionY = GatherVector(rays, &BasicRay::direction, &Vector3::y);
    directionZ = GatherVector(rays, &BasicRay::direction, &Vector3::z);
    InverseDirections();
    segmentEntry = Gather(rays, &Ray::segmentEntry);
    segmentExit = Gather(rays, &Ray::segmentExit);
    minDistance = Gather(rays, &Ray::minDistance);
    maxDistance = Gather(rays, &Ray::maxDistance);
    hitDistance = Gather(rays, &Ray::hitDistance);
    surfaceU = _mm_setr_ps(rays[0]->surfaceParameter.x, rays[1]->surfaceParameter.x,
                           rays[2]->surfaceParameter.x, rays[3]->surfaceParameter.x);
    surfaceV = _mm_setr_ps(rays[0]->surfaceParameter.y, rays[1]->surfaceParameter.y,
                           rays[2]->surfaceParameter.y, rays[3]->surfaceParameter.y);

    // Each ray's kind asked once for all four masks.
    std::uint32_t shadow[4], lightFlag[4], opacityTest[4], done[4];
    for (int i = 0; i < 4; ++i) {
        const Ray& ray = *rays[i];
        const bool isShadow = ray.IsShadow();
        const bool anyHit = ray.IsAnyHit();
        shadow[i] = kElementMask[isShadow];
        // The kind is tested before the cast, since only a shadow ray has this field; the casts
        // below rely on the any-hit test in the same way.
        lightFlag[i] = kElementMask[isShadow && static_cast<const ShadowRay&>(ray).lightFlag];
        opacityTest[i] = kElementMask[anyHit && !static_cast<const ProbeRay&>(ray).ignoreOpacity];
        done[i] = kElementMask[anyHit && static_cast<const ProbeRay&>(ray).blocked];
        originHits[i] = ray.GetOriginHit();
        // An object left without a primitive is dropped here, and Store then clears it in the ray
        // too.
        hits[i] = ray.hitPrimitive != nullptr ? ray.GetHit() : RayHit{};
    }
    // The blend selects by each element's sign bit, which an all-ones mask sets, so shadow rays
    // get -1.
    shadowSign = _mm_blendv_ps(_mm_set1_ps(1.0f), _mm_set1_ps(-1.0f), AsFloats(LoadMask(shadow)));
    lightFlagMask = LoadMask(lightFlag);
    opacityTestMask = LoadMask(opacityTest);
    doneMask = LoadMask(done);
}

void RayPacket4::Store()
{
    // _mm_store_ps needs 16-byte alignment.
    alignas(16) float values[13][4];
    // The order here fixes the row numbers used below: 0 to 2 origin, 3 to 5 direction, 10 hit
    // distance, 11 and 12 surface parameter. A new vector must change both places and the two
    // counts of 13.
    const __m128 vectors[13] = {originX,     originY,      originZ,     directionX,  directionY,
                                directionZ,  segmentEntry, segmentExit, minDistance, maxDistance,
                                hitDistance, surfaceU,     surfaceV};
    for (int k = 0; k < 13; ++k)
        _mm_store_ps(values[k], vectors[k]);
    const unsigned done = MaskBits(doneMask);

    for (int i = 0; i < 4; ++i) {
        Ray& ray = *rays[i];
        ray.origin = {values[0][i], values[1][i], values[2][i]};
        ray.direction = {values[3][i], values[4][i], values[5][i]};
        ray.segmentEntry = values[6][i];
        ray.segmentExit = values[7][i];
        ray.minDistance = values[8][i];
        ray.maxDistance = values[9][i];
        ray.hitObject = hits[i].object;
        ray.hitPrimitive = hits[i].primitive;
        ray.hitDistance = values[10][i];
        ray.surfaceParameter = {values[11][i], values[12][i]};
        // Done bits 0101 mark rays 0 and 2, if they are any-hit rays. The flag is only ever set
        // here, so a ray that was already blocked stays so.
        if ((done & (1u << i)) != 0 && ray.IsAnyHit())
            static_cast<ProbeRay&>(ray).blocked = true;
    }
}

// Load calls this; code that changes the packet's directions directly must call it again, or the
// reciprocals stay those of the old ones.
void RayPacket4::InverseDirections()
{
    inverseX = Reciprocal(directionX);
    inverseY = Reciprocal(directionY);
    inverseZ = Reciprocal(directionZ);
}

unsigned RayPacket4::LiveBits() const
{
    // An entry equal to the exit still counts as open, while a NaN in either makes the element
    // dead.
    const __m128 open = _mm_cmple_ps(segmentEntry, segmentExit);
    // andnot inverts its first operand, leaving the elements that are open and not done: open 1111
    // with done 0010 gives 1101.
    return static_cast<unsigned>(_mm_movemask_ps(_mm_andnot_ps(AsFloats(doneMask), open)));
}

} // namespace Orvex
