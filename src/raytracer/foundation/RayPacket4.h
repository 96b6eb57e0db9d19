#pragma once
// Four rays in structure-of-arrays form, so that the scene tree and the
// intersectables test all four with the same SSE instructions. Element i
// belongs to rays[i]. Load after any change to the rays, Store before the rays
// are read again.
#include "foundation/Ray.h"

#include <cstdint>
#include <immintrin.h>

namespace Orvex {

// Four 32-bit element masks (all ones or zero), indexable element by element.
typedef std::uint32_t Mask4 __attribute__((vector_size(16)));

inline __m128 AsFloats(Mask4 mask) { return reinterpret_cast<__m128>(mask); }
inline Mask4 AsMask(__m128 bits) { return reinterpret_cast<Mask4>(bits); }

// Bit i set when element i of the mask is set.
inline unsigned MaskBits(Mask4 mask) { return static_cast<unsigned>(_mm_movemask_ps(AsFloats(mask))); }

struct alignas(16) RayPacket4 {
    RayPacket4(Ray* ray0, Ray* ray1, Ray* ray2, Ray* ray3, bool mixedDirectionsAllowed);
    RayPacket4(Ray* const (&packetRays)[4], bool mixedDirectionsAllowed);

    // Gathers the rays into the elements.
    void Load();
    // Scatters the elements back into the rays; a done any-hit element marks
    // its ray blocked.
    void Store();
    // Approximate reciprocals of the direction vectors, refined by one Newton
    // step per axis unless one of the axis's four estimates is infinite.
    void InverseDirections();

    // Element i takes part in traversal: a non-empty segment and not done.
    bool IsLive(int i) const { return segmentEntry[i] <= segmentExit[i] && doneMask[i] == 0; }
    // Bit i set for each live element.
    unsigned LiveBits() const;

    __m128 originX, originY, originZ;
    __m128 directionX, directionY, directionZ;
    __m128 inverseX, inverseY, inverseZ;
    __m128 segmentEntry, segmentExit, minDistance, maxDistance, hitDistance;
    __m128 surfaceU, surfaceV;
    __m128 shadowSign;      // -1 for shadow rays, +1 elsewhere
    Mask4 lightFlagMask;    // shadow rays with their light flag set
    Mask4 opacityTestMask;  // any-hit rays that do not ignore opacity
    Mask4 doneMask;         // any-hit rays that are blocked; the traversal leaves them alone
    RayHit originHits[4];
    RayHit hits[4];
    Ray* rays[4];           // not owned
    bool mixedDirections;   // false: the traversal needs one direction sign per axis
};

// The same gathering, scattering and reciprocals one element at a time with
// plain float arithmetic (exact division in place of the estimate); the SSE
// forms above must agree with these.
namespace ScalarPacket {
void Load(RayPacket4& packet);
void Store(RayPacket4& packet);
void InverseDirections(RayPacket4& packet);
} // namespace ScalarPacket

} // namespace Orvex
