/*
 * Builds a matrix and its inverse together as twelve values: three rows of the linear part, then a
 * zero translation.
 */
#include "output/TransformMakers.h"

#include <cmath>

namespace Orvex {

TransformPair MakeScaleTransform(float a, float b, float c)
{
    // No factor may be 0, since its reciprocal would not be finite.
    return {{a, 0, 0, 0, b, 0, 0, 0, c, 0, 0, 0}, {1.0f / a, 0, 0, 0, 1.0f / b, 0, 0, 0, 1.0f / c, 0, 0, 0}};
}

TransformPair MakeRotationTransform(const Vector3& axis, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // A quarter turn about z gives the first row (0, 1, 0), so x maps to y.
    const Matrix3x4 forward{c + k * x * x,     k * x * y + s * z, k * x * z - s * y,
                            k * y * x - s * z, c + k * y * y,     k * y * z + s * x,
                            k * z * x + s * y, k * z * y - s * x, c + k * z * z,
                            0,                 0,                 0};
    const Matrix3x4 inverse{forward[0], forward[3], forward[6], forward[1], forward[4], forward[7],
                            forward[2], forward[5], forward[8], 0,          0,          0};
    return {forward, inverse};
}

} // namespace Orvex
