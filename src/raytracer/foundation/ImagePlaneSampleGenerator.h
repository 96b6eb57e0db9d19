#pragma once
// Where in the image plane the next primary samples go. Positions are (u, v) with u = 0
// at the left and 1 at the right edge of the full image, v = 1 at the top and 0 at the
// bottom. Generators are used by the render thread only.
#include "foundation/Pixel.h"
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

// Position of pixel (x, y) of a width x height image moved from the pixel centre by the
// offset pair - (0.5, 0.5), in pixels. Here, as the random stage calls it once a position.
inline Vector2 JitterInPixel(std::uint64_t x, std::uint64_t y, int width, int height, const Vector2& pair)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float cu = (static_cast<float>(x) + 0.5f) / w;
    const float cv = 1.0f - (static_cast<float>(y) + 0.5f) / h;
    return {(pair.x - 0.5f) / w + cu, (pair.y - 0.5f) / h + cv};
}
// The same with the n-th pair of the Poisson-disc table: the n-th sample of every pixel
// sits at the same offset.
Vector2 JitterInPixel(std::uint64_t x, std::uint64_t y, int width, int height, std::uint32_t n);

}  // namespace Orvex
