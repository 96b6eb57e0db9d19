/*
 * Measures a box's volume and finds its longest axis by the absolute size of its extents.
 */
#include "geometry/BoxOperations.h"

#include <cmath>

namespace Orvex {

float Volume(const BoundingBox& box)
{
    return (box.max.x - box.min.x) * (box.max.y - box.min.y) * (box.max.z - box.min.z);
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

// An inverted axis counts by magnitude: extents (-3, 2, 1) give 0.
int LongestAxis(const BoundingBox& box) { return LargestComponentIndex(box.max - box.min); }

} // namespace Orvex
