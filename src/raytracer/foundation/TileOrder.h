#pragma once
// The order image-plane positions are traced in: the image in rows of 16 x 16-pixel tiles, top
// to bottom, the tiles of a row from left to right, the pixels of a tile along its Morton curve.
// Consecutive positions, and so each worker's packets of four and the packets after them, cover
// neighbouring pixels: the four pixels of every aligned 2 x 2 block come together. A sort keeps
// the order of the positions in one pixel. Pixels are found as the sample tracer files samples.
#include "foundation/FastMath.h"
#include "foundation/Vector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Orvex {

namespace TileOrderDetail {

// The Morton code of each pixel of a 16 x 16 tile, by its row and column in the tile.
constexpr std::array<std::uint8_t, 256> InTileCodes()
{
    std::array<std::uint8_t, 256> codes{};
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x)
            codes[y << 4 | x] = static_cast<std::uint8_t>(MortonInterleave16(x, y));
    return codes;
}

inline constexpr std::array<std::uint8_t, 256> kInTile = InTileCodes();

} // namespace TileOrderDetail

// Where a pixel or a position falls in the order of a width x height image (sides up to 65536).
class TileOrderKeys {
public:
    static constexpr std::uint32_t kTileBits = 4;

    TileOrderKeys(std::uint32_t width, std::uint32_t height);

    // Image column and row, row 0 at the top.
    std::uint32_t PixelKey(std::uint32_t x, std::uint32_t y) const
    {
        const std::uint32_t tileRow = y >> kTileBits, tileColumn = x >> kTileBits;
        return tileRow << rowShift_ | tileColumn << (2 * kTileBits) |
               TileOrderDetail::kInTile[(y & kTileMask) << kTileBits | (x & kTileMask)];
    }
    std::uint32_t PositionKey(const Vector2& p) const { return PixelKey(Column(p), Row(p)); }
    // The tile row of a position.
    std::uint32_t TileRow(const Vector2& p) const { return Row(p) >> kTileBits; }
    std::uint32_t TileRows() const { return (height_ + kTileMask) >> kTileBits; }

private:
    static constexpr std::uint32_t kTileMask = (1u << kTileBits) - 1;

    // trunc(scaled) within [0, size), as a float position that rounds onto an edge is filed.
    static std::uint32_t PixelIndex(float scaled, std::uint32_t size)
    {
        if (!(scaled >= 0.0f))
            return 0;
        return scaled >= static_cast<float>(size) ? size - 1 : static_cast<std::uint32_t>(scaled);
    }
    std::uint32_t Column(const Vector2& p) const { return PixelIndex(p.x * w_, width_); }
    std::uint32_t Row(const Vector2& p) const { return height_ - 1 - PixelIndex(p.y * h_, height_); }

    std::uint32_t width_, height_;
    float w_, h_;
    // Where the tile row starts in a key, above the tile column and the place in the tile.
    std::uint32_t rowShift_;
};

// What one thread's sort of a range works in, kept from sort to sort so that it stays in cache.
struct TileSortScratch {
    struct Keyed {
        std::uint32_t key;
        float x;
        float y;
    };
    std::vector<Keyed> items, other;

    // Room for n items in both lists; the first of items.
    Keyed* Reserve(std::size_t n);
};

// Sorts from into to, which may be the same range, on the calling thread: for ranges of a few
// tile rows, whose items stay in the cache.
void SortRangeIntoTileOrder(std::span<const Vector2> from, std::span<Vector2> to, const TileOrderKeys& keys,
                            TileSortScratch& scratch);
// The same for the positions of scratch's first to.size() items, their keys set by the caller as
// it makes them; any and all are the OR and the AND of the keys.
void SortKeyedIntoTileOrder(std::span<Vector2> to, std::uint32_t any, std::uint32_t all, TileSortScratch& scratch);

// The whole sort's buffers, kept by the caller from sort to sort so that their pages are not
// faulted in anew.
struct TileSortBuffer {
    // The positions by tile row. Trivial, so that its pages are first touched by the workers.
    std::unique_ptr<Vector2[]> byRow;
    std::size_t capacity = 0;
    // One per worker.
    std::vector<TileSortScratch> scratch;
};

// Runs on the worker team, so it is called from outside it: the positions go to their tile rows,
// then each row is sorted on its own.
void SortIntoTileOrder(std::span<Vector2> positions, std::uint32_t width, std::uint32_t height,
                       TileSortBuffer& buffer);

} // namespace Orvex
