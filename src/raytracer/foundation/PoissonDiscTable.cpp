#include "foundation/PoissonDiscTable.h"

#include "foundation/WorkerGenerators.h"

#include <array>

namespace Orvex {

namespace {

constexpr int kTriesPerPoint = 1000;
constexpr std::array<Vector2, 9> kTileOffsets{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

}  // namespace

void PoissonDiscTable::Build()
{
    tileSize = 1.0f;
    points.clear();
    points.reserve(kPointCount);
    float radius = 1.0f;
    while (Fill(radius))
        radius *= 0.95f;
}

bool PoissonDiscTable::Fill(float radius)
{
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    const float squaredRadius = radius * radius;
    while (points.size() < kPointCount) {
        bool placed = false;
        for (int tries = 0; tries < kTriesPerPoint && !placed; ++tries) {
            const float y = generator.Uniform(tileSize);
            const float x = generator.Uniform(tileSize);
            // A draw of exactly 1.0 would sit on the next tile's edge: it counts as a failed try.
            if (x < tileSize && y < tileSize && IsFarEnough(squaredRadius, {x, y})) {
                points.push_back({x, y});
                placed = true;
            }
        }
        if (!placed)
            return true;
    }
    return false;
}

bool PoissonDiscTable::IsFarEnough(float squaredRadius, const Vector2& c) const
{
    for (const Vector2& p : points) {
        for (const Vector2& o : kTileOffsets) {
            const float dx = p.x + tileSize * o.x - c.x;
            const float dy = p.y + tileSize * o.y - c.y;
            if (dx * dx + dy * dy < squaredRadius)
                return false;
        }
    }
    return true;
}

const PoissonDiscTable& GetPoissonDiscTable()
{
    static const PoissonDiscTable table = [] {
        PoissonDiscTable built;
        built.Build();
        return built;
    }();
    return table;
}

}  // namespace Orvex
