#pragma once
// The engine's two-dimensional array: every per-pixel store of the framebuffer and the image
// pipeline. A grid knows nothing of the image it covers; a grid over a render region is
// indexed from the region's own corner, so callers in image coordinates subtract the corner.
#include "foundation/ParallelFor.h"
#include "foundation/Pixel.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Orvex {

// Row by row: cell (x, y) at x + y * width.
struct StridedLayout {
    static constexpr std::uint64_t Index(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t)
    {
        return x + y * width;
    }
};

// Column by column: cell (x, y) at y + x * height, so a column is one contiguous run.
struct ColumnOrderLayout {
    static constexpr std::uint64_t Index(std::uint64_t x, std::uint64_t y, std::uint64_t, std::uint64_t height)
    {
        return y + x * height;
    }
};

template <class T, class Layout = StridedLayout>
class Grid {
public:
    using Cell = T;

    Grid() = default;
    // Value-initialised cells.
    Grid(std::uint64_t width_, std::uint64_t height_) : cells(width_ * height_), width(width_), height(height_) {}
    Grid(const Grid&) = default;
    Grid& operator=(const Grid&) = default;
    Grid(Grid&&) noexcept = default;
    Grid& operator=(Grid&&) noexcept = default;
    virtual ~Grid() = default;

    // Cells keep their places in the vector: a change of width scrambles the arrangement, so
    // callers refill the grid afterwards.
    void Resize(std::uint64_t width_, std::uint64_t height_)
    {
        cells.resize(width_ * height_);
        width = width_;
        height = height_;
    }

    // No bounds check: callers test Contains first.
    T& At(std::uint64_t x, std::uint64_t y) { return cells[Layout::Index(x, y, width, height)]; }
    const T& At(std::uint64_t x, std::uint64_t y) const { return cells[Layout::Index(x, y, width, height)]; }
    T& At(const Pixel::Position& p) { return At(p.x, p.y); }
    const T& At(const Pixel::Position& p) const { return At(p.x, p.y); }

    // Unsigned comparison: a coordinate that went below zero is outside.
    bool Contains(std::uint64_t x, std::uint64_t y) const { return x < width && y < height; }

    std::uint64_t GetWidth() const { return width; }
    std::uint64_t GetHeight() const { return height; }
    std::uint64_t GetCellCount() const { return width * height; }

    // The cells in vector order.
    T* Data() { return cells.data(); }
    const T* Data() const { return cells.data(); }

    // Every cell a copy of value, on the worker team.
    void Fill(const T& value)
    {
        if (cells.empty())
            return;
        T* const data = cells.data();
        ParallelFor(0, cells.size(), [data, &value](std::uint64_t i) { data[i] = value; });
    }

    void Swap(Grid& other) noexcept
    {
        cells.swap(other.cells);
        std::swap(width, other.width);
        std::swap(height, other.height);
    }

    // Cell (x, y) := filter(source, region.minX + x, region.minY + y), rows on the worker team:
    // the functor sees image coordinates while the grid covers only the region.
    template <class Source, class Filter>
    void ApplyFilter(const Source& source, const Filter& filter, const Pixel::Region& region)
    {
        if (cells.empty())
            return;
        ParallelFor(0, height, [&](std::uint64_t y) {
            for (std::uint64_t x = 0; x < width; ++x)
                At(x, y) = filter(source, region.minX + x, region.minY + y);
        });
    }

private:
    std::vector<T> cells;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

} // namespace Orvex
