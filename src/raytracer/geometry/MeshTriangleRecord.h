#pragma once
// The 48 bytes a ray/triangle test reads: the face's plane divided by the
// dominant component k of its normal, corner 0 and both edges projected onto
// the two other axes (ku = k + 1, kv = k + 2, modulo 3) and divided by the same
// component. The triangle is reached only to report a hit.
#include <cmath>
#include <cstdint>

namespace Orvex {

class MeshTriangle;

struct MeshTriangleRecord {
    static constexpr std::uint8_t kAxisBits = 0x03;
    // N[ku] and N[kv] are both zero: the plane is o[k] = nd.
    static constexpr std::uint8_t kAxisAligned = 0x04;
    // 1 / N[k] is not >= 0: the projected plane faces against N.
    static constexpr std::uint8_t kFlipped = 0x08;

    float nu;
    float nv;
    float au;
    float av;
    float b1u;
    float b1v;
    float b2u;
    float b2v;
    MeshTriangle* triangle;
    float nd;
    std::uint8_t flags;

    int Axis() const { return flags & kAxisBits; }
};

static_assert(sizeof(MeshTriangleRecord) == 48);

// A record's own terms of the margin within which rounding leaves doubt about which side
// of an edge a ray passes (TriangleIntersection.h): its corner's magnitudes and its edges'.
struct EdgeMarginTerms {
    float corner;
    float edges;
};

inline EdgeMarginTerms MarginTermsOf(const MeshTriangleRecord& r)
{
    return {2.0f * std::fabs(r.nd) + 5.0f * (std::fabs(r.au) + std::fabs(r.av)),
            std::fabs(r.b1u) + std::fabs(r.b1v) + std::fabs(r.b2u) + std::fabs(r.b2v)};
}

// From a prepared triangle (its dominant axis set).
MeshTriangleRecord MakeTriangleRecord(MeshTriangle& triangle);

} // namespace Orvex
