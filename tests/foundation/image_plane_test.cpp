/*
 * Checks the mapping between pixels and the unit image plane, first with fixed values and then by
 * a round trip over a whole image. Columns run with u, rows against v.
 */
#include "foundation/ImagePlane.h"

#include <gtest/gtest.h>

namespace {

using namespace Orvex;

TEST(ImagePlane, PixelCentresMapWithTheTopRowAtVOne)
{
    // The centre lies half a pixel in: x is 0.5 / 4 = 0.125 and y is 1 - 0.5 / 2 = 0.75.
    const Vector2 topLeft = PixelToImagePlane(0, 0, 4, 2);
    EXPECT_FLOAT_EQ(topLeft.x, 0.125f);
    EXPECT_FLOAT_EQ(topLeft.y, 0.75f);
    const Vector2 bottomRight = PixelToImagePlane(3, 1, 4, 2);
    EXPECT_FLOAT_EQ(bottomRight.x, 0.875f);
    EXPECT_FLOAT_EQ(bottomRight.y, 0.25f);
}

TEST(ImagePlane, EveryPixelCentreMapsBackToItsPixel)
{
    const std::uint64_t width = 37, height = 23;
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x) {
            const Vector2 uv = PixelToImagePlane(x, y, width, height);
            EXPECT_EQ(ImagePlaneToPixel(uv.x, uv.y, width, height), (Pixel::Position{x, y}));
        }
}

TEST(ImagePlane, CornersOfThePlane)
{
    EXPECT_EQ(ImagePlaneToPixel(0.0f, 0.0f, 10, 10), (Pixel::Position{0, 9}));
    EXPECT_EQ(ImagePlaneToPixel(0.999f, 0.999f, 10, 10), (Pixel::Position{9, 0}));
}

} // namespace
