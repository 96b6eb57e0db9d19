/*
 * Builds, merges, measures and transforms axis-aligned boxes. Growing a box goes through LowerOf
 * and HigherOf, so starting from the empty box, whose bounds are inverted extremes, the first
 * finite point becomes both corners. Union, UnionWithPoint and Transform work on a copy and leave
 * their inputs alone, while the Extend methods, TransformCorners and TransformInPlace change the
 * box itself.
 */
#include "foundation/BoundingBox.h"

#include <algorithm>

namespace Orvex {

namespace {

// Written so that a NaN candidate wins for the minimum and loses for the maximum.
float Lower(float current, float candidate) { return candidate >= current ? current : candidate; }
float Higher(float current, float candidate) { return candidate > current ? candidate : current; }

Point LowerOf(const Point& current, const Point& candidate)
{
    return {Lower(current.x, candidate.x), Lower(current.y, candidate.y), Lower(current.z, candidate.z)};
}

Point HigherOf(const Point& current, const Point& candidate)
{
    return {Higher(current.x, candidate.x), Higher(current.y, candidate.y), Higher(current.z, candidate.z)};
}

// x·X + y·Y + z·Z + T
Point TransformPoint(AffineMatrix m, const Point& p)
{
    return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9],
            p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
            p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

} // namespace

// The two points may be any opposite corners, since each axis is sorted on its own.
BoundingBox BoundingBox::FromPoints(const Point& p, const Point& q)
{
    return {{std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)},
            {std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)}};
}

void BoundingBox::ExtendByPoint(const Point& p)
{
    min = LowerOf(min, p);
    max = HigherOf(max, p);
}

// For finite bounds, a default empty box changes nothing here: its FLT_MAX minimum and -FLT_MAX
// maximum lose each comparison.
void BoundingBox::Extend(const BoundingBox& box)
{
    min = LowerOf(min, box.min);
    max = HigherOf(max, box.max);
}

BoundingBox BoundingBox::Union(const BoundingBox& a, const BoundingBox& b)
{
    BoundingBox result = a;
    result.Extend(b);
    return result;
}

BoundingBox BoundingBox::UnionWithPoint(const BoundingBox& box, const Point& p)
{
    BoundingBox result = box;
    result.ExtendByPoint(p);
    return result;
}

BoundingBox BoundingBox::Intersection(const BoundingBox& a, const BoundingBox& b)
{
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y), std::max(a.min.z, b.min.z)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y), std::min(a.max.z, b.max.z)}};
}

bool BoundingBox::ContainsStrictly(const Point& p) const
{
    // Sorting the corners first lets a box with swapped corners be tested too. Points on a face do
    // not count as inside.
    const BoundingBox box = Normalised();
    return box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y && box.min.z < p.z &&
           p.z < box.max.z;
}

float BoundingBox::Distance(const Point& p) const
{
    if (ContainsStrictly(p))
        return 0.0f;
    // The nearest point of the box, found axis by axis. For the box 0 to 1 on each axis and p =
    // (4, 0.5, 5) it is (1, 0.5, 1), so the distance is the length of (3, 0, 4), which is 5.
    const Point clamped{std::min(std::max(p.x, min.x), max.x), std::min(std::max(p.y, min.y), max.y),
                        std::min(std::max(p.z, min.z), max.z)};
    return Length(p - clamped);
}

float BoundingBox::DiagonalTowards(const BoundingBox& b) const
{
    // Starting at min means that an axis on which the boxes overlap adds nothing to the union
    // below.
    Point p = min;
    for (int axis = 0; axis < 3; ++axis) {
        // Takes the face of b nearer to this box. With this box at 0 to 1, b at 3 to 5 gives 3 and
        // a span of 0 to 3; b at -4 to -2 gives -2 and a span of -2 to 1.
        if (min[axis] > b.max[axis])
            p[axis] = b.max[axis];
        else if (b.min[axis] > max[axis])
            p[axis] = b.min[axis];
    }
    return UnionWithPoint(*this, p).DiagonalLength();
}

BoundingBox::Sphere BoundingBox::BoundingSphere() const
{
    // Halving before adding keeps the sum from overflowing when both corners are near FLT_MAX.
    const Point centre = 0.5f * min + 0.5f * max;
    return {centre, Length(max - centre)};
}

void BoundingBox::TransformCorners(AffineMatrix m)
{
    // The copy is needed because this box is reset before its corners are read.
    const BoundingBox source = *this;
    *this = Empty();
    // Each bit of corner picks max over min for one axis: 5 is binary 101, so max x, min y, max z.
    // All eight are needed, as a rotation can make any of them the extreme one.
    for (int corner = 0; corner < 8; ++corner) {
        const Point p{(corner & 1) ? source.max.x : source.min.x, (corner & 2) ? source.max.y : source.min.y,
                      (corner & 4) ? source.max.z : source.min.z};
        ExtendByPoint(TransformPoint(m, p));
    }
}

BoundingBox BoundingBox::Transform(AffineMatrix m) const
{
    BoundingBox result = *this;
    result.TransformInPlace(m);
    return result;
}

void BoundingBox::TransformInPlace(AffineMatrix m)
{
    // Without this test the mapped corners of an empty box would be gathered into a box that is no
    // longer empty.
    if (!IsEmpty())
        TransformCorners(m);
}

} // namespace Orvex
