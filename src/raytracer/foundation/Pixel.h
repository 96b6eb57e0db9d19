#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Orvex::Pixel {

// A pixel position, or a size (width, height).
struct Position {
    std::uint64_t x = 0;
    std::uint64_t y = 0;

    constexpr Position() = default;
    constexpr Position(std::uint64_t x_, std::uint64_t y_) : x(x_), y(y_) {}

    constexpr bool operator==(const Position&) const = default;
};

// Half-open rectangle [minX, maxX) x [minY, maxY); constructors normalise it.
struct Region {
    std::uint64_t minX = 0;
    std::uint64_t minY = 0;
    std::uint64_t maxX = 0;
    std::uint64_t maxY = 0;

    constexpr Region() = default;
    constexpr Region(std::uint64_t minX_, std::uint64_t minY_, std::uint64_t maxX_, std::uint64_t maxY_)
        : minX(minX_), minY(minY_), maxX(maxX_), maxY(maxY_)
    {
        Normalise();
    }
    constexpr Region(const Position& first, const Position& second) : Region(first.x, first.y, second.x, second.y) {}
    constexpr Region(const Region& other) : Region(other.minX, other.minY, other.maxX, other.maxY) {}
    constexpr Region& operator=(const Region&) = default;

    // Rewrites both axes when either is reversed; true when something was reversed.
    constexpr bool Normalise()
    {
        if (maxX >= minX && maxY >= minY)
            return false;
        const std::uint64_t x0 = std::min(minX, maxX), x1 = std::max(minX, maxX);
        const std::uint64_t y0 = std::min(minY, maxY), y1 = std::max(minY, maxY);
        minX = x0;
        maxX = x1;
        minY = y0;
        maxY = y1;
        return true;
    }

    constexpr bool HasArea() const { return minX < maxX && minY < maxY; }

    constexpr bool Contains(const Position& p) const
    {
        return minX <= p.x && p.x < maxX && minY <= p.y && p.y < maxY;
    }

    // The minimum side stops at 0.
    constexpr void Expand(std::uint64_t n)
    {
        minX = minX > n ? minX - n : 0;
        minY = minY > n ? minY - n : 0;
        maxX += n;
        maxY += n;
    }

    constexpr Position Min() const { return {minX, minY}; }
    constexpr Position Max() const { return {maxX, maxY}; }

    // Where a and b are apart on an axis the result spans the gap between them;
    // its maxima never exceed b's.
    static constexpr Region Intersect(const Region& a, const Region& b)
    {
        Region result;
        result.minX = std::max(a.minX, b.minX);
        result.minY = std::max(a.minY, b.minY);
        result.maxX = std::min(a.maxX, b.maxX);
        result.maxY = std::min(a.maxY, b.maxY);
        result.Normalise();
        if (result.maxX > b.maxX || result.maxY > b.maxY) {
            result.maxX = b.maxX;
            result.maxY = b.maxY;
        }
        return result;
    }

    // The optional region clipped to [0, width) x [0, height), or the whole image when
    // that leaves no area. The optional is consumed either way.
    static constexpr Region ClipToOptional(std::uint64_t width, std::uint64_t height, std::optional<Region>& optional)
    {
        const Region full(0, 0, width, height);
        Region result = full;
        if (optional) {
            const Region candidate = Intersect(*optional, full);
            if (candidate.HasArea())
                result = candidate;
        }
        result.Normalise();
        optional.reset();
        return result;
    }

    constexpr bool operator==(const Region&) const = default;
};

// Row-major walk over a grid whose width it reads through a pointer.
struct PositionIterator {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    const std::uint64_t* width = nullptr;

    constexpr Position operator*() const { return {x, y}; }

    constexpr PositionIterator& operator++()
    {
        if (++x >= *width) {
            ++y;
            x = 0;
        }
        return *this;
    }

    constexpr Position operator++(int)
    {
        const Position before{x, y};
        ++*this;
        return before;
    }
};

// The part of a tiling that tile rectangles are cut from.
struct Tiling {
    std::uint64_t tileWidth = 0;
    std::uint64_t tileHeight = 0;
    Region region;
};

// Tile (column, row) of the tiling, cut back to the covered region.
constexpr Region TileRegion(std::uint64_t column, std::uint64_t row, const Tiling& tiling)
{
    const Region& r = tiling.region;
    const Region rect(r.minX + column * tiling.tileWidth, r.minY + row * tiling.tileHeight,
                      r.minX + (column + 1) * tiling.tileWidth, r.minY + (row + 1) * tiling.tileHeight);
    return Region::Intersect(rect, r);
}

std::ostream& operator<<(std::ostream& out, const Position& p);
std::ostream& operator<<(std::ostream& out, const Region& r);

} // namespace Orvex::Pixel
