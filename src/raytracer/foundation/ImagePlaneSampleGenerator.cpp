/*
 * Walks pixel centres in raster order and works out jittered positions within pixels. The base
 * class builds batches by calling the virtual Next, so a generator that supplies only Next and
 * Remaining still gets batching. JitterTerms does its divisions in the constructor and leaves only
 * additions per position.
 */
#include "foundation/ImagePlaneSampleGenerator.h"

#include "foundation/PoissonDiscTable.h"

namespace Orvex {

std::uint64_t ImagePlaneSampleGenerator::NextBatch(PositionList& out, std::uint64_t count)
{
    std::uint64_t handed = 0;
    Vector2 position;
    for (; handed < count && Next(position); ++handed)
        out.push_back(position);
    return handed;
}

RasterOrderGenerator::RasterOrderGenerator(int width_, int height_, const Pixel::Region& region_)
    : ImagePlaneSampleGenerator(region_, width_, height_)
{
}

bool RasterOrderGenerator::Next(Vector2& position)
{
    // Once past the last row it stays there, so later calls keep answering false.
    if (width <= 0 || row >= height)
        return false;
    // The column starts at -1, so the first call lands on pixel 0.
    if (++column == width) {
        ++row;
        column = 0;
    }
    if (row >= height)
        return false;
    position = {(static_cast<float>(column) + 0.5f) / static_cast<float>(width),
                (static_cast<float>(row) + 0.5f) / static_cast<float>(height)};
    return true;
}

std::uint64_t RasterOrderGenerator::Remaining() const
{
    if (width <= 0 || height <= 0 || row >= height)
        return 0;
    // In a 4 x 3 image, column -1 of row 0 gives 0 handed out and 12 left; column 3 of row 2 gives
    // 12 and 0.
    const std::int64_t handedOut = std::int64_t{row} * width + column + 1;
    return static_cast<std::uint64_t>(std::int64_t{width} * height - handedOut);
}

Vector2 JitterInPixel(std::uint64_t x, std::uint64_t y, int width, int height, std::uint32_t n)
{
    return JitterInPixel(x, y, width, height, GetPoissonDiscTable().Pair(n));
}

JitterTerms::JitterTerms(const Pixel::Region& region, int width, int height)
{
    for (std::uint64_t x = region.minX; x < region.maxX; ++x)
        columns_.push_back(PixelCentreU(x, width));
    for (std::uint64_t y = region.minY; y < region.maxY; ++y)
        rows_.push_back(PixelCentreV(y, height));
    // Table order must be kept, because At picks a pair by n modulo the table size.
    for (const Vector2& pair : GetPoissonDiscTable().Points())
        pairs_.push_back({JitterTerm(pair.x, width), JitterTerm(pair.y, height)});
}

}  // namespace Orvex
