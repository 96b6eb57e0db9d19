#include "geometry/RayClipping.h"

#include <immintrin.h>

namespace Orvex {

namespace {

// The three components in lanes 0 to 2; lane 3 holds fill.
__m128 Lanes(const Vector3& v, float fill) { return _mm_setr_ps(v.x, v.y, v.z, fill); }

} // namespace

bool ClipRay(const BoundingBox& box, Ray& ray)
{
    // The plane distances of all three axes at once, without branches on the
    // direction's signs; -0 + +0 is +0, so a zero of either sign counts as +0.
    const __m128 d = _mm_add_ps(Lanes(ray.direction, 1.0f), _mm_setzero_ps());
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), d);
    const __m128 ascending = _mm_cmpge_ps(d, _mm_setzero_ps());
    const __m128 low = Lanes(box.min, 0.0f);
    const __m128 high = Lanes(box.max, 0.0f);
    const __m128 origin = Lanes(ray.origin, 0.0f);
    alignas(16) float tEntry[4];
    alignas(16) float tExit[4];
    _mm_store_ps(tEntry, _mm_mul_ps(_mm_sub_ps(_mm_blendv_ps(high, low, ascending), origin), inverse));
    _mm_store_ps(tExit, _mm_mul_ps(_mm_sub_ps(_mm_blendv_ps(low, high, ascending), origin), inverse));

    float entry = ray.minDistance;
    float exit = ray.hitDistance;
    for (int axis = 0; axis < 3; ++axis) {
        // An undefined entry changes nothing; an undefined exit empties the segment.
        if (tEntry[axis] > entry)
            entry = tEntry[axis];
        if (!(exit <= tExit[axis]))
            exit = tExit[axis];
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
