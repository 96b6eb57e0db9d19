/*
 * Does the arithmetic of row-vector affine transforms, where the fourth column is implied as 0, 0,
 * 0, 1.
 */
#include "foundation/AffineTransform.h"

namespace Orvex {

float AffineTransform::Determinant() const
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

AffineTransform AffineTransform::Inverse() const
{
    const float d = Determinant();
    AffineTransform r;
    r.m[0] = (m[4] * m[8] - m[5] * m[7]) / d;
    r.m[1] = (m[2] * m[7] - m[1] * m[8]) / d;
    r.m[2] = (m[1] * m[5] - m[2] * m[4]) / d;
    r.m[3] = (m[5] * m[6] - m[3] * m[8]) / d;
    r.m[4] = (m[0] * m[8] - m[2] * m[6]) / d;
    r.m[5] = (m[2] * m[3] - m[0] * m[5]) / d;
    r.m[6] = (m[3] * m[7] - m[4] * m[6]) / d;
    r.m[7] = (m[1] * m[6] - m[0] * m[7]) / d;
    r.m[8] = (m[0] * m[4] - m[1] * m[3]) / d;
    // Inverse translation is the negated old one times the inverted 3 x 3 part, so r.m[0] to
    // r.m[8] must be ready. Scale 2 with translation (4, 0, 0) gives scale 0.5 and (-2, 0, 0).
    for (int col = 0; col < 3; ++col)
        r.m[9 + col] = -(m[9] * r.m[col] + m[10] * r.m[3 + col] + m[11] * r.m[6 + col]);
    return r;
}

void AffineTransform::MultiplyInPlace(const AffineTransform& other)
{
    const std::array<float, 12>& b = other.m;
    // Results collect here because other may be this same object.
    std::array<float, 12> r;
    for (int row = 0; row < 4; ++row) {
        const float x = m[row * 3], y = m[row * 3 + 1], z = m[row * 3 + 2];
        for (int col = 0; col < 3; ++col) {
            float v = x * b[col] + y * b[3 + col] + z * b[6 + col];
            // Only the translation row has an implied 1 in its fourth column.
            if (row == 3)
                v += b[9 + col];
            r[row * 3 + col] = v;
        }
    }
    m = r;
}

} // namespace Orvex
