#pragma once
// Where in the image plane the next primary samples go. Positions are (u, v) with u = 0
// at the left and 1 at the right edge of the full image, v = 1 at the top and 0 at the
// bottom. Generators are used by the render thread only.
#include "foundation/ImagePlane.h"
#include "foundation/Pixel.h"
#include "foundation/PoissonDiscTable.h"
#include "foundation/UnconstructedAllocator.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Orvex {

// The positions of a pass. Growing the list leaves the new positions unwritten, for the
// generators that write them on the workers: zeroing a large batch first on one thread took
// longer than writing it on all.
static_assert(std::is_trivially_copyable_v<Vector2> && std::is_trivially_destructible_v<Vector2>);
using PositionList = std::vector<Vector2, UnconstructedAllocator<Vector2>>;

class ImagePlaneSampleGenerator {
public:
    virtual ~ImagePlaneSampleGenerator() = default;
    ImagePlaneSampleGenerator(const ImagePlaneSampleGenerator&) = delete;
    ImagePlaneSampleGenerator& operator=(const ImagePlaneSampleGenerator&) = delete;

    // True and a position, or false once the generator is exhausted.
    virtual bool Next(Vector2& position) = 0;
    // Up to count positions appended to out, those that Next hands out until it first answers
    // false; how many.
    virtual std::uint64_t NextBatch(PositionList& out, std::uint64_t count);
    // Whether the positions the last NextBatch appended came in tile order (foundation/TileOrder.h)
    // instead of Next's, so that a pass need not sort them.
    virtual bool LastBatchInTileOrder() const { return false; }
    virtual std::uint64_t Remaining() const = 0;

protected:
    ImagePlaneSampleGenerator(const Pixel::Region& region_, int width_, int height_)
        : region(region_), width(width_), height(height_)
    {
    }

    Pixel::Region region;  // the pixels that may receive samples
    int width;             // of the full image
    int height;
};

// Every pixel centre of the full image once, row by row from row 0, v growing with the
// row (not flipped like the other generators); the region is ignored.
class RasterOrderGenerator final : public ImagePlaneSampleGenerator {
public:
    RasterOrderGenerator(int width, int height, const Pixel::Region& region);

    bool Next(Vector2& position) override;
    std::uint64_t Remaining() const override;

private:
    int column = -1;
    int row = 0;
};

// The term a jittered position adds on each axis to the pixel centre's coordinate: the offset
// (in [0, 1) of the pixel) less a half, over the image's side.
inline float JitterTerm(float offset, int side) { return (offset - 0.5f) / static_cast<float>(side); }

// Position of pixel (x, y) of a width x height image moved from the pixel centre by the
// offset pair - (0.5, 0.5), in pixels. Here, as the random stage calls it once a position.
inline Vector2 JitterInPixel(std::uint64_t x, std::uint64_t y, int width, int height, const Vector2& pair)
{
    return {JitterTerm(pair.x, width) + PixelCentreU(x, width), JitterTerm(pair.y, height) + PixelCentreV(y, height)};
}
// The same with the n-th pair of the Poisson-disc table: the n-th sample of every pixel
// sits at the same offset.
Vector2 JitterInPixel(std::uint64_t x, std::uint64_t y, int width, int height, std::uint32_t n);

// The terms of JitterInPixel's positions in a region, worked out ahead for its columns and rows
// and for the table's pairs, so that a position costs two additions instead of four divisions:
// the same positions, bit for bit.
class JitterTerms {
public:
    JitterTerms(const Pixel::Region& region, int width, int height);

    // Column and row count from the region's minimum corner.
    Vector2 At(std::uint32_t column, std::uint32_t row, std::uint32_t n) const
    {
        const Vector2& pair = pairs_[n % PoissonDiscTable::kPointCount];
        return {pair.x + columns_[column], pair.y + rows_[row]};
    }

private:
    std::vector<float> columns_, rows_;
    std::vector<Vector2> pairs_;
};

}  // namespace Orvex
