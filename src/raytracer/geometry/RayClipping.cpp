#include "geometry/RayClipping.h"

#include <immintrin.h>

namespace Orvex {

bool ClipRay(const BoundingBox& box, Ray& ray)
{
    float entry = ray.minDistance;
    float exit = ray.hitDistance;
    for (int axis = 0; axis < 3; ++axis) {
        float d = ray.direction[axis];
        if (d == 0.0f)
            d = 0.0f; // -0 counts as +0
        const float inverse = 1.0f / d;
        const float origin = ray.origin[axis];
        const float entryPlane = d >= 0.0f ? box.min[axis] : box.max[axis];
        const float exitPlane = d >= 0.0f ? box.max[axis] : box.min[axis];
        const float tEntry = (entryPlane - origin) * inverse;
        const float tExit = (exitPlane - origin) * inverse;
        // An undefined entry changes nothing; an undefined exit empties the segment.
        if (tEntry > entry)
            entry = tEntry;
        if (!(exit <= tExit))
            exit = tExit;
        if (!(exit >= entry))
            break;
    }
    ray.segmentEntry = entry;
    ray.segmentExit = exit;
    return !(exit >= entry);
}

namespace {

// value, or fallback where value is NaN.
__m128 Defined(__m128 value, __m128 fallback)
{
    return _mm_blendv_ps(value, fallback, _mm_cmpunord_ps(value, value));
}

void ClipAxis(float minimum, float maximum, __m128 origin, __m128 inverse, __m128 minDistance,
              __m128 hitDistance, __m128& entry, __m128& exit)
{
    const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(minimum), origin), inverse);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(maximum), origin), inverse);
    const __m128 nearT = _mm_min_ps(Defined(t0, minDistance), Defined(t1, minDistance));
    const __m128 farT = _mm_max_ps(Defined(t0, hitDistance), Defined(t1, hitDistance));
    entry = _mm_max_ps(entry, nearT);
    exit = _mm_min_ps(exit, farT);
}

} // namespace

void ClipPacket(const BoundingBox& box, RayPacket4& packet)
{
    __m128 entry = packet.minDistance;
    __m128 exit = packet.hitDistance;
    ClipAxis(box.min.x, box.max.x, packet.originX, packet.inverseX, packet.minDistance, packet.hitDistance, entry,
             exit);
    ClipAxis(box.min.y, box.max.y, packet.originY, packet.inverseY, packet.minDistance, packet.hitDistance, entry,
             exit);
    ClipAxis(box.min.z, box.max.z, packet.originZ, packet.inverseZ, packet.minDistance, packet.hitDistance, entry,
             exit);
    packet.segmentEntry = entry;
    packet.segmentExit = exit;
}

} // namespace Orvex
