#pragma once
// Box queries of the KD-tree build and the intersectables. The empty box is
// neither valid nor flat.
#include "foundation/BoundingBox.h"

namespace Orvex {

// The parts of a box below and above a plane.
struct BoxPair {
    BoundingBox lower;
    BoundingBox upper;
};

// Inline: the build's split search asks these for every candidate plane.

// Maximum >= minimum on all three axes.
inline bool IsValid(const BoundingBox& box)
{
    return box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z;
}

// Thin on at least one axis: maximum equal to minimum there.
inline bool IsFlat(const BoundingBox& box)
{
    return !(box.max.x != box.min.x && box.max.y != box.min.y && box.max.z != box.min.z);
}

// The position is not clamped: one outside the box gives an invalid half.
inline BoxPair Split(const BoundingBox& box, int axis, float position)
{
    BoxPair parts{box, box};
    parts.lower.max[axis] = position;
    parts.upper.min[axis] = position;
    return parts;
}

float Volume(const BoundingBox& box);

inline float SurfaceArea(const BoundingBox& box)
{
    const float dx = box.max.x - box.min.x;
    const float dy = box.max.y - box.min.y;
    const float dz = box.max.z - box.min.z;
    return 2.0f * ((dz + dy) * dx + dz * dy);
}

// Axis of the largest absolute extent; ties go to the lower axis.
int LongestAxis(const BoundingBox& box);
// Index of the largest absolute component; ties go to the lower index.
int LargestComponentIndex(const Vector3& v);

} // namespace Orvex
