#include "geometry/BoxOperations.h"

#include <cmath>

namespace Orvex {

bool IsValid(const BoundingBox& box)
{
    return box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z;
}

bool IsFlat(const BoundingBox& box)
{
    return !(box.max.x != box.min.x && box.max.y != box.min.y && box.max.z != box.min.z);
}

BoxPair Split(const BoundingBox& box, int axis, float position)
{
    BoxPair parts{box, box};
    parts.lower.max[axis] = position;
    parts.upper.min[axis] = position;
    return parts;
}

float Volume(const BoundingBox& box)
{
    return (box.max.x - box.min.x) * (box.max.y - box.min.y) * (box.max.z - box.min.z);
}

float SurfaceArea(const BoundingBox& box)
{
    const float dx = box.max.x - box.min.x;
    const float dy = box.max.y - box.min.y;
    const float dz = box.max.z - box.min.z;
    return 2.0f * ((dz + dy) * dx + dz * dy);
}

int LargestComponentIndex(const Vector3& v)
{
    int index = 0;
    float largest = std::fabs(v.x);
    if (std::fabs(v.y) > largest) {
        index = 1;
        largest = std::fabs(v.y);
    }
    if (std::fabs(v.z) > largest)
        index = 2;
    return index;
}

int LongestAxis(const BoundingBox& box) { return LargestComponentIndex(box.max - box.min); }

} // namespace Orvex
