#include "foundation/PoissonDiscTable.h"

#include "foundation/WorkerGenerators.h"

#include <algorithm>
#include <array>

namespace Orvex {

namespace {

constexpr int kTriesPerPoint = 1000;
constexpr std::array<Vector2, 9> kTileOffsets{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

// The candidate lies closer than the radius to the copy of the point in the tile at offset o.
bool IsNearCopy(const Vector2& p, const Vector2& o, const Vector2& c, float squaredRadius, float tileSize)
{
    const float dx = p.x + tileSize * o.x - c.x;
    const float dy = p.y + tileSize * o.y - c.y;
    return dx * dx + dy * dy < squaredRadius;
}

// The candidate lies closer than the radius to the point or to one of its copies in the
// eight neighbouring tiles.
bool IsNear(const Vector2& p, const Vector2& c, float squaredRadius, float tileSize)
{
    return std::any_of(kTileOffsets.begin(), kTileOffsets.end(),
                       [&](const Vector2& o) { return IsNearCopy(p, o, c, squaredRadius, tileSize); });
}

// The tile offset, along one axis, of the point's copy nearest the candidate.
float NearestOffset(float point, float candidate, float tileSize)
{
    const float d = point - candidate;
    return d > 0.5f * tileSize ? -1.0f : (d < -0.5f * tileSize ? 1.0f : 0.0f);
}

// The placed points on a grid of square cells a little wider than the radius. A point two or
// more cells from a candidate, counted across the tile's edges, is farther than the radius
// under every tile offset, so the candidate needs testing only against the 3 x 3 cells around
// its own, and, with three cells a side or more, only against each point's nearest copy: the
// answers are those of testing every copy of every point.
class PlacedCells {
public:
    PlacedCells(float radius, float tileSize, const std::vector<Vector2>& points)
        : perSide_(CellsPerSide(radius, tileSize)), tileSize_(tileSize), cells_(static_cast<std::size_t>(perSide_ * perSide_))
    {
        for (const Vector2& p : points)
            Add(p);
    }

    // Without three cells a side the neighbourhood is every cell.
    bool Covers() const { return perSide_ >= 3; }

    void Add(const Vector2& p) { cells_[Cell(Column(p.x), Column(p.y))].push_back(p); }

    bool IsFarEnough(float squaredRadius, const Vector2& c) const
    {
        const int cx = Column(c.x);
        const int cy = Column(c.y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                for (const Vector2& p : cells_[Cell(Wrap(cx + dx), Wrap(cy + dy))]) {
                    // Every other copy lies half a tile or more away on some axis.
                    const Vector2 o{NearestOffset(p.x, c.x, tileSize_), NearestOffset(p.y, c.y, tileSize_)};
                    if (IsNearCopy(p, o, c, squaredRadius, tileSize_))
                        return false;
                }
        return true;
    }

private:
    // Cells 1 % wider than the radius, far beyond the rounding of the distances; at most 64.
    static int CellsPerSide(float radius, float tileSize)
    {
        const float cells = tileSize / (1.01f * radius);
        if (cells >= 64.0f)
            return 64;
        return cells >= 1.0f ? static_cast<int>(cells) : 1;
    }
    int Column(float v) const { return std::min(static_cast<int>(v / tileSize_ * static_cast<float>(perSide_)), perSide_ - 1); }
    // One cell past either edge.
    int Wrap(int column) const { return column < 0 ? column + perSide_ : (column >= perSide_ ? column - perSide_ : column); }
    std::size_t Cell(int column, int row) const { return static_cast<std::size_t>(row * perSide_ + column); }

    int perSide_;
    float tileSize_;
    std::vector<std::vector<Vector2>> cells_;
};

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
    PlacedCells cells(radius, tileSize, points);
    const auto farEnough = [&](const Vector2& c) {
        return cells.Covers() ? cells.IsFarEnough(squaredRadius, c) : IsFarEnough(squaredRadius, c);
    };
    while (points.size() < kPointCount) {
        bool placed = false;
        for (int tries = 0; tries < kTriesPerPoint && !placed; ++tries) {
            const float y = generator.Uniform(tileSize);
            const float x = generator.Uniform(tileSize);
            // A draw of exactly 1.0 would sit on the next tile's edge: it counts as a failed try.
            if (x < tileSize && y < tileSize && farEnough({x, y})) {
                points.push_back({x, y});
                cells.Add(points.back());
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
    return std::none_of(points.begin(), points.end(),
                        [&](const Vector2& p) { return IsNear(p, c, squaredRadius, tileSize); });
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
