/*
 * Builds and combines affine transforms that carry their inverse along. A matrix is four rows of
 * three floats: the images of the three axes, then the translation, with points treated as row
 * vectors. The inverse is computed once, in FromMatrix; composing then only multiplies, which
 * spares a second inversion.
 */
#include "scene/TransformPair.h"

namespace Orvex {

namespace {

constexpr Matrix3x4 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The 3x3 part must be invertible: a zero determinant makes the result non-finite.
Matrix3x4 AffineInverse(const Matrix3x4& m)
{
    // Cofactors of the 3x3 part (rows are axis images).
    const float c00 = m[4] * m[8] - m[5] * m[7];
    const float c01 = m[5] * m[6] - m[3] * m[8];
    const float c02 = m[3] * m[7] - m[4] * m[6];
    const float c10 = m[2] * m[7] - m[1] * m[8];
    const float c11 = m[0] * m[8] - m[2] * m[6];
    const float c12 = m[1] * m[6] - m[0] * m[7];
    const float c20 = m[1] * m[5] - m[2] * m[4];
    const float c21 = m[2] * m[3] - m[0] * m[5];
    const float c22 = m[0] * m[4] - m[1] * m[3];
    const float invDet = 1.0f / (m[0] * c00 + m[1] * c01 + m[2] * c02);

    Matrix3x4 r;
    // The cofactors go in transposed, c10 into r[1], because the inverse is the transposed
    // cofactor matrix over the determinant.
    r[0] = c00 * invDet;
    r[1] = c10 * invDet;
    r[2] = c20 * invDet;
    r[3] = c01 * invDet;
    r[4] = c11 * invDet;
    r[5] = c21 * invDet;
    r[6] = c02 * invDet;
    r[7] = c12 * invDet;
    r[8] = c22 * invDet;
    // Translation: -t · L⁻¹.
    const float tx = m[9], ty = m[10], tz = m[11];
    // Needs r[0] to r[8] filled in first. With a scale of 2 and tx = 4, r[0] is 0.5 and r[9] is
    // -2, so x = 3 goes to 10 and back to 3.
    r[9] = -(tx * r[0] + ty * r[3] + tz * r[6]);
    r[10] = -(tx * r[1] + ty * r[4] + tz * r[7]);
    r[11] = -(tx * r[2] + ty * r[5] + tz * r[8]);
    return r;
}

} // namespace

Matrix3x4 ToMatrix(const Interface::Transform4x3& t)
{
    Matrix3x4 m;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            m[row * 3 + col] = t.rows[row][col];
    return m;
}

TransformPair TransformPair::Identity()
{
    return {kIdentity, kIdentity};
}

TransformPair TransformPair::FromMatrix(const Matrix3x4& m)
{
    return {m, AffineInverse(m)};
}

TransformPair& TransformPair::Compose(const TransformPair& other)
{
    *this = ComposeTransform(*this, other);
    return *this;
}

TransformPair ComposeTransform(const TransformPair& a, const TransformPair& b)
{
    // Applies a, then b; undoing that takes b's inverse first, hence the swapped order.
    return {MultiplyAffine(a.forward, b.forward), MultiplyAffine(b.inverse, a.inverse)};
}

Matrix3x4 MultiplyAffine(const Matrix3x4& first, const Matrix3x4& then)
{
    Matrix3x4 r;
    for (int row = 0; row < 4; ++row) {
        const float x = first[row * 3], y = first[row * 3 + 1], z = first[row * 3 + 2];
        for (int col = 0; col < 3; ++col) {
            float v = x * then[col] + y * then[3 + col] + z * then[6 + col];
            // Only the translation row is a point and picks up the second translation; axis rows
            // are directions. Moving by x = 1, then scaling by 2 and moving by 5, gives 1 * 2 + 5
            // = 7.
            if (row == 3)
                v += then[9 + col];
            r[row * 3 + col] = v;
        }
    }
    return r;
}

} // namespace Orvex
