#pragma once
// Ray/triangle tests on the 48-byte records, for one ray and for four rays at
// once. Rays and packets are in the mesh's object space. What a test needs of
// the ray and the mesh beyond the record is gathered once per mesh visit into a
// state, so the per-triangle work is plain arithmetic.
//
// The candidate plane distance is t = e / b; U, V and W = b - U - V are the
// barycentric coordinates scaled by b, so the point is inside when their signs
// agree. Where one of them is so small that rounding could have given it either
// sign, the corner points decide (TriangleEdgeTest.h), so that a ray on an edge
// or corner shared by neighbours hits exactly one of them.
#include "foundation/Prefetch.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "geometry/MeshTriangle.h"
#include "geometry/MeshTriangleRecord.h"
#include "geometry/TriangleEdgeTest.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace Orvex {

class PolygonMesh;

// A ray whose |b| is below this runs along the triangle's plane.
inline constexpr float kParallelLimit = 1e-5f;

// Components x, y, z, x, y: a record's axes k, k + 1 and k + 2 (modulo 3) are
// entries k, k + 1 and k + 2, with no table lookup.
inline constexpr int kRotatedComponents = 5;

// What the margin of doubt near edges takes from a ray: kEdgeRounding times the sum of
// its direction's magnitudes, and four times the sum of its origin's.
inline constexpr float kEdgeRounding = 0x1p-22f;
struct EdgeScale {
    float rounding;
    float origin;
};

inline EdgeScale EdgeScaleOf(const float* origin, const float* direction)
{
    return {kEdgeRounding * (std::fabs(direction[0]) + std::fabs(direction[1]) + std::fabs(direction[2])),
            4.0f * (std::fabs(origin[0]) + std::fabs(origin[1]) + std::fabs(origin[2]))};
}

struct TriangleRayState {
    float origin[kRotatedComponents];
    float direction[kRotatedComponents];
    EdgeScale edgeScale;
    // EdgeMargin of the mesh's largest terms.
    float meshMargin;
    // The triangle the ray leaves when it leaves this mesh, else null.
    const Primitive* startPrimitive;
    Intersectable* object;
    PolygonMesh* mesh;
    // Refuse hits on the front side (c < 0) or on the back side (c > 0).
    bool rejectFront;
    bool rejectBack;
    // An any-hit ray that does not ignore opacity.
    bool testOpacity;
    // A primary ray while section planes are enabled.
    bool clipSections;
};

struct TrianglePacketState {
    // The packet's origins and directions per component, as in TriangleRayState.
    __m128 origin[kRotatedComponents];
    __m128 direction[kRotatedComponents];
    // Per entry: the EdgeScale, and the margin of the mesh's largest terms.
    EdgeScale edgeScales[4];
    __m128 meshMargin;
    // Entries that may hit either side: all of them on a double-sided mesh,
    // else the shadow rays with their light flag.
    __m128 eitherSide;
    Intersectable* object;
    PolygonMesh* mesh;
    // Some entry starts on this mesh.
    bool checkStart;
    // The packet's first ray is primary and section planes are enabled.
    bool clipSections;
};

TriangleRayState MakeTriangleRayState(const Ray& ray, PolygonMesh& mesh);
// The packet's origins and directions must not change while the state is in use.
TrianglePacketState MakeTrianglePacketState(const RayPacket4& packet, PolygonMesh& mesh);

// Marks the probe blocked when the material of the hit side is opaque for the mesh.
void BlockIfOpaque(ProbeRay& ray, const PolygonMesh& mesh, const MeshTriangle& triangle, bool front);
// Entries of hits to mark done: those whose hit side (front where front is set)
// has a material that is opaque for the mesh.
Mask4 OpaqueHits(const PolygonMesh& mesh, const MeshTriangle& triangle, Mask4 hits, Mask4 front);

// The hit at distance t of the state's (object-space) ray, moved to world
// space, is cut away by a section plane of the mesh.
bool IsClippedBySections(const TriangleRayState& s, float t);
// hits without the entries whose world hit points are cut away.
Mask4 KeepUnclipped(const RayPacket4& packet, __m128 t, Mask4 hits, PolygonMesh& mesh);

namespace TriangleDetail {

inline bool SignsAgree(float u, float v, float w)
{
    const std::uint32_t a = std::bit_cast<std::uint32_t>(u);
    return (((a ^ std::bit_cast<std::uint32_t>(v)) | (a ^ std::bit_cast<std::uint32_t>(w))) >> 31) == 0;
}

// All ones in each entry whose sign bit is set.
inline __m128 SignMask(__m128 v) { return _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(v), 31)); }

// The scaled barycentric terms of one ray against a record.
struct Candidate {
    float b;
    float e;
    float u;
    float v;
    bool inside;
};

// Beyond this margin signs alone decide. It covers the rounding of U, V and W here and of
// the corner test (TriangleEdgeTest.h): 4 units in the last place of an upper bound of the
// magnitudes they are summed from, taken through the ray's scale and |nu|, |nv| <= 1 (the
// normal's dominant component divides them), so a record adds only its own terms. The
// mesh's largest terms give a margin that no record's exceeds, so most tests need no other.
inline float EdgeMargin(const EdgeMarginTerms& terms, const EdgeScale& scale)
{
    return scale.rounding * ((terms.corner + scale.origin) * terms.edges + 1.0f);
}

// Decides a ray within the mesh's margin of an edge's line of the record: by signs beyond
// the record's own margin; else outside when a term of the other sign than b lies beyond
// it, and otherwise by the corner points. o and d hold the rotated components.
bool InsideNearEdges(float u, float v, float w, float b, const MeshTriangleRecord& r, const float* o, const float* d,
                     const EdgeScale& scale);

// The entries of bits, each decided as InsideNearEdges decides one ray: all ones where inside.
Mask4 InsideNearEdges(const MeshTriangleRecord& r, const TrianglePacketState& s, __m128 u, __m128 v, __m128 w,
                      __m128 b, int bits);

// meshMargin: the margin of the mesh's largest terms.
inline Candidate Evaluate(const MeshTriangleRecord& r, const float* o, const float* d, const EdgeScale& scale,
                          float meshMargin)
{
    const int k = r.Axis();
    const int ku = k + 1;
    const int kv = k + 2;
    Candidate c;
    if ((r.flags & MeshTriangleRecord::kAxisAligned) != 0) {
        c.b = d[k];
        c.e = r.nd - o[k];
    } else {
        c.b = d[k] + r.nu * d[ku] + r.nv * d[kv];
        c.e = r.nd - (o[k] + r.nu * o[ku] + r.nv * o[kv]);
    }
    const float f = c.e * d[ku] - (r.au - o[ku]) * c.b;
    const float g = c.e * d[kv] - (r.av - o[kv]) * c.b;
    c.u = f * r.b2v - g * r.b2u;
    c.v = g * r.b1u - f * r.b1v;
    const float w = c.b - c.u - c.v;
    c.inside = std::fabs(c.b) >= kParallelLimit &&
               (std::fabs(c.u) > meshMargin && std::fabs(c.v) > meshMargin && std::fabs(w) > meshMargin
                    ? SignsAgree(c.u, c.v, w)
                    : InsideNearEdges(c.u, c.v, w, c.b, r, o, d, scale));
    return c;
}

// c: b turned to the sign of the ray direction against the true face normal.
inline float FacingOf(const MeshTriangleRecord& r, float b)
{
    return (r.flags & MeshTriangleRecord::kFlipped) != 0 ? -b : b;
}

} // namespace TriangleDetail

// True when the ray got a new nearer hit on the record's triangle.
[[gnu::always_inline]] inline bool IntersectTriangle(const MeshTriangleRecord& r, Ray& ray, const TriangleRayState& s)
{
    using namespace TriangleDetail;
    if (r.triangle == s.startPrimitive)
        return false;
    const Candidate h = Evaluate(r, s.origin, s.direction, s.edgeScale, s.meshMargin);
    if (!h.inside)
        return false;
    const float c = FacingOf(r, h.b);
    if ((s.rejectFront && c < 0.0f) || (s.rejectBack && c > 0.0f))
        return false;
    const float inverse = 1.0f / h.b;
    const float t = inverse * h.e;
    if ((ray.hitPrimitive != nullptr && t >= ray.hitDistance) || !(t > ray.minDistance) || t > ray.maxDistance)
        return false;
    if (s.clipSections && IsClippedBySections(s, t))
        return false;
    ray.hitPrimitive = r.triangle;
    ray.hitObject = s.object;
    ray.hitDistance = t;
    ray.surfaceParameter = {inverse * h.u, inverse * h.v};
    if (s.testOpacity)
        BlockIfOpaque(static_cast<ProbeRay&>(ray), *s.mesh, *r.triangle, c < 0.0f);
    return true;
}

// All ones in each entry that got a new nearer hit on the record's triangle.
[[gnu::always_inline]] inline Mask4 IntersectTrianglePacket(const MeshTriangleRecord& r, RayPacket4& p, const TrianglePacketState& s)
{
    using namespace TriangleDetail;
    const int k = r.Axis();
    const __m128 dk = s.direction[k];
    const __m128 dku = s.direction[k + 1];
    const __m128 dkv = s.direction[k + 2];
    const __m128 ok = s.origin[k];
    const __m128 oku = s.origin[k + 1];
    const __m128 okv = s.origin[k + 2];
    const __m128 nu = _mm_set1_ps(r.nu);
    const __m128 nv = _mm_set1_ps(r.nv);

    __m128 b = dk;
    __m128 e = _mm_sub_ps(_mm_set1_ps(r.nd), ok);
    if ((r.flags & MeshTriangleRecord::kAxisAligned) == 0) {
        b = _mm_add_ps(_mm_add_ps(dk, _mm_mul_ps(nu, dku)), _mm_mul_ps(nv, dkv));
        e = _mm_sub_ps(_mm_set1_ps(r.nd), _mm_add_ps(_mm_add_ps(ok, _mm_mul_ps(nu, oku)), _mm_mul_ps(nv, okv)));
    }
    const __m128 f = _mm_sub_ps(_mm_mul_ps(e, dku), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(r.au), oku), b));
    const __m128 g = _mm_sub_ps(_mm_mul_ps(e, dkv), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(r.av), okv), b));
    const __m128 u = _mm_sub_ps(_mm_mul_ps(f, _mm_set1_ps(r.b2v)), _mm_mul_ps(g, _mm_set1_ps(r.b2u)));
    const __m128 v = _mm_sub_ps(_mm_mul_ps(g, _mm_set1_ps(r.b1u)), _mm_mul_ps(f, _mm_set1_ps(r.b1v)));
    const __m128 w = _mm_sub_ps(_mm_sub_ps(b, u), v);

    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128 steep = _mm_cmpge_ps(_mm_andnot_ps(signBit, b), _mm_set1_ps(kParallelLimit));
    if (s.checkStart) {
        const RayHit self{s.object, r.triangle};
        const Mask4 starts{p.originHits[0] == self ? ~0u : 0u, p.originHits[1] == self ? ~0u : 0u,
                           p.originHits[2] == self ? ~0u : 0u, p.originHits[3] == self ? ~0u : 0u};
        steep = _mm_andnot_ps(AsFloats(starts), steep);
    }
    const __m128 margin = s.meshMargin;
    const __m128 clear = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(_mm_andnot_ps(signBit, u), margin),
                                               _mm_cmpgt_ps(_mm_andnot_ps(signBit, v), margin)),
                                    _mm_cmpgt_ps(_mm_andnot_ps(signBit, w), margin));
    const __m128 signsDiffer = SignMask(_mm_or_ps(_mm_xor_ps(u, v), _mm_xor_ps(u, w)));
    __m128 inside = _mm_and_ps(steep, _mm_andnot_ps(signsDiffer, clear));
    const int near = _mm_movemask_ps(_mm_andnot_ps(clear, steep));
    if (near != 0)
        inside = _mm_or_ps(inside, AsFloats(InsideNearEdges(r, s, u, v, w, b, near)));
    if (_mm_movemask_ps(inside) == 0)
        return Mask4{};

    const __m128 estimate = _mm_rcp_ps(b);
    const __m128 inverse = _mm_mul_ps(estimate, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(estimate, b)));
    const __m128 t = _mm_mul_ps(inverse, e);
    const __m128 c = (r.flags & MeshTriangleRecord::kFlipped) != 0 ? _mm_xor_ps(b, signBit) : b;
    const __m128 side = _mm_or_ps(s.eitherSide, SignMask(_mm_xor_ps(p.shadowSign, c)));
    __m128 hit = _mm_and_ps(inside, side);
    hit = _mm_and_ps(hit, _mm_cmplt_ps(t, p.hitDistance));
    hit = _mm_and_ps(hit, _mm_cmplt_ps(p.minDistance, t));
    hit = _mm_and_ps(hit, _mm_cmple_ps(t, p.maxDistance));
    if (s.clipSections && _mm_movemask_ps(hit) != 0)
        hit = AsFloats(KeepUnclipped(p, t, AsMask(hit), *s.mesh));
    const int bits = _mm_movemask_ps(hit);
    if (bits == 0)
        return Mask4{};

    p.hitDistance = _mm_blendv_ps(p.hitDistance, t, hit);
    p.surfaceU = _mm_blendv_ps(p.surfaceU, _mm_mul_ps(inverse, u), hit);
    p.surfaceV = _mm_blendv_ps(p.surfaceV, _mm_mul_ps(inverse, v), hit);
    for (int i = 0; i < 4; ++i)
        if ((bits & (1 << i)) != 0)
            p.hits[i] = {s.object, r.triangle};
    const Mask4 probes = AsMask(hit) & p.opacityTestMask;
    if (MaskBits(probes) != 0)
        p.doneMask |= OpaqueHits(*s.mesh, *r.triangle, probes, AsMask(SignMask(c)));
    return AsMask(hit);
}

// Both halves of the record, 32 bytes apart.
inline void PrefetchTriangleRecord(const MeshTriangleRecord* record)
{
    const char* const bytes = reinterpret_cast<const char*>(record);
    Prefetch(bytes);
    Prefetch(bytes + 32);
}

namespace ScalarPacket {
// The four-ray test entry by entry with plain float arithmetic (an exact
// 1 / b): the same hits as the SSE form.
Mask4 IntersectTrianglePacket(const MeshTriangleRecord& r, RayPacket4& packet, const TrianglePacketState& s);
} // namespace ScalarPacket

} // namespace Orvex
