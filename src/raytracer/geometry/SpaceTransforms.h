#pragma once
// Moving rays and packets between world and object space, and the entry-wise
// vector arithmetic of packets. The direction is never renormalised, so
// distances along a ray are the same in both spaces.
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "foundation/Vector.h"
#include "scene/TransformPair.h"

#include <immintrin.h>

namespace Orvex {

// a × b with each component's two products formed in double precision. Inline: every
// triangle of a mesh takes two while it loads.
inline Vector3 CrossProduct(const Vector3& a, const Vector3& b)
{
    const auto component = [](float a1, float b2, float a2, float b1) {
        return static_cast<float>(static_cast<double>(a1) * b2 - static_cast<double>(a2) * b1);
    };
    return {component(a.y, b.z, a.z, b.y), component(a.z, b.x, a.x, b.z), component(a.x, b.y, a.y, b.x)};
}

void TransformRayToWorld(BasicRay& ray, const TransformPair& transform);
void TransformRayToObject(BasicRay& ray, const TransformPair& transform);
// Also recomputes the inverse directions.
void TransformPacketToWorld(RayPacket4& packet, const TransformPair& transform);
void TransformPacketToObject(RayPacket4& packet, const TransformPair& transform);

// Four 3-vectors side by side: the x of the four, then y, then z.
struct alignas(16) PacketVector {
    __m128 x;
    __m128 y;
    __m128 z;
};

inline PacketVector& operator*=(PacketVector& v, __m128 factors)
{
    v.x = _mm_mul_ps(v.x, factors);
    v.y = _mm_mul_ps(v.y, factors);
    v.z = _mm_mul_ps(v.z, factors);
    return v;
}

inline PacketVector operator*(PacketVector v, __m128 factors) { return v *= factors; }

inline PacketVector& operator+=(PacketVector& a, const PacketVector& b)
{
    a.x = _mm_add_ps(a.x, b.x);
    a.y = _mm_add_ps(a.y, b.y);
    a.z = _mm_add_ps(a.z, b.z);
    return a;
}

inline PacketVector operator+(PacketVector a, const PacketVector& b) { return a += b; }

// Through the 3x3 part, in the same order of operations as TransformDirection,
// so that each entry equals the single-vector result bit for bit.
inline PacketVector TransformDirections(const Matrix3x4& m, const PacketVector& v)
{
    const auto row = [&](int column) {
        __m128 r = _mm_mul_ps(v.x, _mm_set1_ps(m[column]));
        r = _mm_add_ps(r, _mm_mul_ps(v.y, _mm_set1_ps(m[3 + column])));
        return _mm_add_ps(r, _mm_mul_ps(v.z, _mm_set1_ps(m[6 + column])));
    };
    return {row(0), row(1), row(2)};
}

// With the translation, as TransformPoint.
inline PacketVector TransformPoints(const Matrix3x4& m, const PacketVector& p)
{
    const PacketVector d = TransformDirections(m, p);
    return {_mm_add_ps(d.x, _mm_set1_ps(m[9])), _mm_add_ps(d.y, _mm_set1_ps(m[10])),
            _mm_add_ps(d.z, _mm_set1_ps(m[11]))};
}

inline PacketVector PacketOrigins(const RayPacket4& packet)
{
    return {packet.originX, packet.originY, packet.originZ};
}

inline PacketVector PacketDirections(const RayPacket4& packet)
{
    return {packet.directionX, packet.directionY, packet.directionZ};
}

} // namespace Orvex
