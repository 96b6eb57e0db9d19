#pragma once

#include "foundation/Vector.h"

#include <cfloat>
#include <span>

namespace Orvex {

// Twelve floats of an affine matrix: images of the x, y and z axes, then the translation.
using AffineMatrix = std::span<const float, 12>;

// Axis-aligned box; empty when its minimum exceeds its maximum on some axis.
struct BoundingBox {
    Point min{FLT_MAX, FLT_MAX, FLT_MAX};
    Point max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

    struct Sphere {
        Point centre;
        float radius = 0.0f;
    };

    constexpr BoundingBox() = default;
    constexpr BoundingBox(const Point& minimum, const Point& maximum) : min(minimum), max(maximum) {}

    static constexpr BoundingBox Empty() { return {}; }
    static BoundingBox FromPoints(const Point& p, const Point& q);

    constexpr bool IsEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }

    // A NaN component replaces the minimum but not the maximum.
    void ExtendByPoint(const Point& p);
    void Extend(const BoundingBox& box);

    static BoundingBox Union(const BoundingBox& a, const BoundingBox& b);
    static BoundingBox UnionWithPoint(const BoundingBox& box, const Point& p);
    // Disjoint boxes give minimum > maximum on the separating axis.
    static BoundingBox Intersection(const BoundingBox& a, const BoundingBox& b);

    BoundingBox Normalised() const { return FromPoints(min, max); }
    bool ContainsStrictly(const Point& p) const;
    float Distance(const Point& p) const;
    // Diagonal of this box grown towards b along each axis on which they do not overlap.
    float DiagonalTowards(const BoundingBox& b) const;

    // No test for an empty box, whose extent is negative.
    Point Extent() const { return max - min; }
    float DiagonalLength() const { return Length(max - min); }
    Sphere BoundingSphere() const;

    bool Equals(const BoundingBox& b) const { return min == b.min && max == b.max; }

    // The box of the eight mapped corners; no test for an empty input.
    void TransformCorners(AffineMatrix m);
    // As TransformCorners, but an empty box stays as it is.
    BoundingBox Transform(AffineMatrix m) const;
    void TransformInPlace(AffineMatrix m);
};

} // namespace Orvex
