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

// Maximum >= minimum on all three axes.
bool IsValid(const BoundingBox& box);
// Thin on at least one axis: maximum equal to minimum there.
bool IsFlat(const BoundingBox& box);
// The position is not clamped: one outside the box gives an invalid half.
BoxPair Split(const BoundingBox& box, int axis, float position);
float Volume(const BoundingBox& box);
float SurfaceArea(const BoundingBox& box);
// Axis of the largest absolute extent; ties go to the lower axis.
int LongestAxis(const BoundingBox& box);
// Index of the largest absolute component; ties go to the lower index.
int LargestComponentIndex(const Vector3& v);

} // namespace Orvex
