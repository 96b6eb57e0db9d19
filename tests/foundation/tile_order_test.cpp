#include "foundation/FastMath.h"
#include "foundation/TileOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace {

using namespace Orvex;

// The pixel column or row a coordinate is filed in, edges and strays clamped into the image.
std::uint32_t Filed(float scaled, std::uint32_t size)
{
    if (!(scaled >= 0.0f))
        return 0;
    return scaled >= static_cast<float>(size) ? size - 1 : static_cast<std::uint32_t>(scaled);
}

// The order one serial stable sort gives: by tile row, then tile column, then the pixel's
// Morton code within its 16 x 16 tile.
std::vector<Vector2> StableSorted(std::vector<Vector2> positions, std::uint32_t width, std::uint32_t height)
{
    const auto key = [&](const Vector2& p) {
        const std::uint32_t x = Filed(p.x * static_cast<float>(width), width);
        const std::uint32_t y = height - 1 - Filed(p.y * static_cast<float>(height), height);
        return std::tuple(y / 16, x / 16, MortonInterleave16(x % 16, y % 16));
    };
    std::stable_sort(positions.begin(), positions.end(),
                     [&](const Vector2& a, const Vector2& b) { return key(a) < key(b); });
    return positions;
}

// Positions mostly inside the image, some on and past its edges, some not numbers, and many
// in few pixels, so that the order within a pixel shows whether the sort kept it.
std::vector<Vector2> AwkwardPositions(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vector2> positions(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (i % 7) {
        case 0:
            positions[i] = {wide(random), wide(random)};
            break;
        case 1:
            positions[i] = {i % 2 == 0 ? 1.0f : 0.0f, i % 3 == 0 ? nan : 1.0f};
            break;
        case 2:
            // A handful of pixels, each receiving many positions told apart by their order.
            positions[i] = {0.25f + static_cast<float>(i % 3) * 0.1f, 0.5f + static_cast<float>(i) * 1e-9f};
            break;
        default:
            positions[i] = {unit(random), unit(random)};
            break;
        }
    }
    return positions;
}

TEST(TileOrderTest, SortEqualsTheSerialStableSort)
{
    struct Case {
        const char* what;
        std::size_t count;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"one position", 1, 7, 5},
        {"few positions", 3, 1280, 720},
        {"a part per worker and a ragged end", 16384 * 8 + 13, 1280, 720},
        {"more positions than pixels", 200001, 31, 17},
        {"one pixel: every key zero", 40000, 1, 1},
        {"one column", 50000, 1, 4097},
        {"keys of all 32 bits", 150000, 65535, 65535},
        {"one row of tiles", 90000, 4000, 16},
        {"odd sides", 99999, 1281, 719},
        {"fewer positions than the buffer left by the last sort holds", 20000, 1280, 720},
        {"few enough to be sorted on the calling thread", 16000, 1280, 720},
    };
    // One buffer for all, as the renderer keeps it from pass to pass.
    TileSortBuffer buffer;
    for (const Case& c : cases) {
        const std::vector<Vector2> positions = AwkwardPositions(c.count, static_cast<std::uint32_t>(c.count));
        std::vector<Vector2> sorted = positions;
        SortIntoTileOrder(sorted, c.width, c.height, buffer);
        const std::vector<Vector2> expected = StableSorted(positions, c.width, c.height);
        ASSERT_EQ(sorted.size(), expected.size()) << c.what;
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            // Bitwise, so that not-a-number coordinates compare too.
            if (std::memcmp(&sorted[i], &expected[i], sizeof(Vector2)) != 0)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u) << c.what;
    }
}

// Two pixels whose keys differ only in the tile row: the passes of a row's sort that would not
// move anything are left out, and the order must still end up in the positions.
TEST(TileOrderTest, KeysApartOnlyInTheTileRow)
{
    constexpr std::uint32_t width = 1280, height = 720;
    std::vector<Vector2> positions;
    for (int i = 0; i < 60000; ++i) {
        const float row = i % 3 == 0 ? 64.0f : 0.0f;
        positions.emplace_back((0.25f + static_cast<float>(i % 1000) * 5e-4f) / width, 1.0f - (row + 0.5f) / height);
    }
    std::vector<Vector2> sorted = positions;
    TileSortBuffer buffer;
    SortIntoTileOrder(sorted, width, height, buffer);
    EXPECT_EQ(sorted, StableSorted(positions, width, height));
}

TEST(TileOrderTest, AnEmptyImageLeavesTheOrder)
{
    const std::vector<Vector2> positions = AwkwardPositions(100, 3);
    std::vector<Vector2> sorted = positions;
    TileSortBuffer buffer;
    SortIntoTileOrder(sorted, 0, 720, buffer);
    EXPECT_EQ(std::memcmp(sorted.data(), positions.data(), positions.size() * sizeof(Vector2)), 0);
}

} // namespace
