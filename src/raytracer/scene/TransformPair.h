#pragma once

#include "foundation/Vector.h"
#include "interface/commands/FieldBlocks.h"

#include <array>

namespace Orvex {

// Four rows of three: the images of the x, y and z axes, then the translation. Points are row
// vectors, so a product A·B applies A first.
using Matrix3x4 = std::array<float, 12>;

Matrix3x4 ToMatrix(const Interface::Transform4x3& t);

// A forward affine transform and its inverse.
struct TransformPair {
    Matrix3x4 forward;
    Matrix3x4 inverse;

    static TransformPair Identity();
    // Inverse by cofactors and 1 / determinant; a singular matrix gives non-finite values.
    static TransformPair FromMatrix(const Matrix3x4& m);

    TransformPair Inverted() const { return {inverse, forward}; }
    // This, then other.
    TransformPair& Compose(const TransformPair& other);
};

// A applied first, then B.
TransformPair ComposeTransform(const TransformPair& a, const TransformPair& b);
Matrix3x4 MultiplyAffine(const Matrix3x4& first, const Matrix3x4& then);

// Inline: every ray and shading point goes through them several times.
// Through the 3x3 part only.
inline Vector3 TransformDirection(const Matrix3x4& m, const Vector3& v)
{
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}
// With the translation.
inline Point TransformPoint(const Matrix3x4& m, const Point& p)
{
    return TransformDirection(m, p) + Vector3(m[9], m[10], m[11]);
}
// Through the transpose of the 3x3 part: a normal mapped with the inverse half gives the
// normal under the forward half.
inline Vector3 TransformByTranspose(const Matrix3x4& m, const Vector3& v)
{
    return {v.x * m[0] + v.y * m[1] + v.z * m[2], v.x * m[3] + v.y * m[4] + v.z * m[5],
            v.x * m[6] + v.y * m[7] + v.z * m[8]};
}

} // namespace Orvex
