#pragma once

#include "foundation/BoundingBox.h"
#include "foundation/Vector.h"

namespace Orvex {

struct PlaneEquation {
    Normal normal;
    float offset = 0.0f;
};

// A box that carries an orientation, for points with a direction.
struct BoundsWithDirection {
    BoundsWithDirection(const BoundingBox& box_, const Vector4& direction_) : box(box_), direction(direction_) {}

    BoundingBox box;
    Vector4 direction;
};

// (x, y, z, 0) of unit length; the zero vector stays zero.
Vector4 MakeUnitDirection(const Vector3& v);
// The normal is made unit unless it is zero; the offset is kept as given.
PlaneEquation MakePlaneEquation(const Normal& normal, float offset);
BoundsWithDirection PointDirectionBound(const Point& point, const Vector3& direction);

} // namespace Orvex
