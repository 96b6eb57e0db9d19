#include "geometry/PlaneEquation.h"

#include <cmath>

namespace Orvex {

namespace {

// In double precision, so that a tiny but non-zero vector still comes out of
// unit length instead of dividing by an underflowed length.
Vector3 Unit(const Vector3& v)
{
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return v;
    const double x = v.x, y = v.y, z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

} // namespace

Vector4 MakeUnitDirection(const Vector3& v)
{
    const Vector3 unit = Unit(v);
    return {unit.x, unit.y, unit.z, 0.0f};
}

PlaneEquation MakePlaneEquation(const Normal& normal, float offset) { return {Unit(normal), offset}; }

BoundsWithDirection PointDirectionBound(const Point& point, const Vector3& direction)
{
    return {BoundingBox::FromPoints(point, point), MakeUnitDirection(direction)};
}

} // namespace Orvex
