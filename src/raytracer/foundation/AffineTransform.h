#pragma once
// A 3 x 4 affine matrix: m0..m8 the 3 x 3 part row by row, m9..m11 the translation row.
// Points are row vectors: x' = x m0 + y m3 + z m6 + m9, and so on.
#include <array>

namespace Orvex {

struct AffineTransform {
    std::array<float, 12> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    // Of the 3 x 3 part.
    float Determinant() const;
    // Adjugate over the determinant; a singular matrix gives non-finite elements.
    AffineTransform Inverse() const;
    // This becomes this applied first, then other.
    void MultiplyInPlace(const AffineTransform& other);

    constexpr bool operator==(const AffineTransform&) const = default;
};

} // namespace Orvex
