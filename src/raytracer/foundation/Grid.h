#pragma once
// The engine's two-dimensional array: every per-pixel store of the framebuffer and the image
// pipeline. A grid knows nothing of the image it covers; a grid over a render region is
// indexed from the region's own corner, so callers in image coordinates subtract the corner.
#include "foundation/ParallelFor.h"
#include "foundation/Pixel.h"
#include "foundation/UnconstructedAllocator.h"

#include <algorithm>
#include <cstdint>
#include <memory>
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
    Grid(std::uint64_t width_, std::uint64_t height_) : cells(width_ * height_), width(width_), height(height_)
    {
        ConstructCells(0);
    }
    Grid(const Grid&) = default;
    Grid& operator=(const Grid&) = default;
    Grid(Grid&&) noexcept = default;
    Grid& operator=(Grid&&) noexcept = default;
    virtual ~Grid() = default;

    // Cells keep their places in the vector: a change of width scrambles the arrangement, so
    // callers refill the grid afterwards.
    void Resize(std::uint64_t width_, std::uint64_t height_)
    {
        const std::size_t count = width_ * height_;
        const std::size_t kept = std::min<std::size_t>(cells.size(), count);
        if (count > cells.capacity()) {
            // The kept cells move into the new block along with the others' construction, so
            // that no page of it is first touched on this thread.
            Cells grown(count);
            T* const to = grown.data();
            T* const from = cells.data();
            ForEachCell(count, [to, from, kept](std::size_t i) {
                if (i < kept)
                    std::construct_at(to + i, std::move(from[i]));
                else
                    std::construct_at(to + i);
            });
            cells.swap(grown);
        } else {
            cells.resize(count);
            ConstructCells(kept);
        }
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
    using Cells = std::vector<T, UnconstructedAllocator<T>>;

    // Cells visited a block at a time: a block's pages stay with one worker.
    static constexpr std::size_t kCellsPerBlock = std::max<std::size_t>(1, (std::size_t{64} << 10) / sizeof(T));

    // visit(i) for every i in [0, count): on the worker team when there are several blocks and
    // no loop holds it, else here (a grid sized on a worker visits its own cells).
    template <class Visit>
    static void ForEachCell(std::size_t count, const Visit& visit)
    {
        const auto block = [count, &visit](std::uint64_t b) {
            const std::size_t end = std::min<std::size_t>(count, (b + 1) * kCellsPerBlock);
            for (std::size_t i = b * kCellsPerBlock; i < end; ++i)
                visit(i);
        };
        const std::size_t blocks = (count + kCellsPerBlock - 1) / kCellsPerBlock;
        if (blocks > 1)
            ParallelForOrHere(0, blocks, block);
        else if (blocks == 1)
            block(0);
    }

    // Value-initialises the cells from first on, which the allocator left unconstructed.
    void ConstructCells(std::size_t first)
    {
        if (first >= cells.size())
            return;
        T* const data = cells.data() + first;
        ForEachCell(cells.size() - first, [data](std::size_t i) { std::construct_at(data + i); });
    }

    Cells cells;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

} // namespace Orvex
