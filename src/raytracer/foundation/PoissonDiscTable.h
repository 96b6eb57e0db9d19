#pragma once
// 512 points in the unit tile, no two closer than a common radius measured across the
// tile's edges, so the pattern tiles without seams. Jitters samples inside their pixels.
#include "foundation/Vector.h"

#include <cstddef>
#include <vector>

namespace Orvex {

class PoissonDiscTable {
public:
    static constexpr std::size_t kPointCount = 512;

    // Places points at radius 1, then at ever smaller radii (times 0.95) until the table
    // is full; points placed at a larger radius stay.
    void Build();

    // Pair n mod 512, so a pixel past its 512th sample reuses the pattern.
    const Vector2& Pair(std::size_t n) const { return points[n % kPointCount]; }
    const std::vector<Vector2>& Points() const { return points; }

    // Adds points until the table is full (false) or 1000 candidates in a row fail (true).
    bool Fill(float radius);
    bool IsFarEnough(float squaredRadius, const Vector2& candidate) const;

private:
    float tileSize = 1.0f;
    std::vector<Vector2> points;
};

// Built on first use, from the calling worker's Mersenne generator; read-only afterwards.
const PoissonDiscTable& GetPoissonDiscTable();

}  // namespace Orvex
