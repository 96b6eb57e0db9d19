#include "foundation/Grid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

using namespace Orvex;

// Each cell holds its own vector index, so a cell's value says where it sits.
template <class Layout>
Grid<int, Layout> Numbered(std::uint64_t width, std::uint64_t height)
{
    Grid<int, Layout> grid(width, height);
    for (std::uint64_t i = 0; i < grid.GetCellCount(); ++i)
        grid.Data()[i] = static_cast<int>(i);
    return grid;
}

TEST(GridTest, LayoutsPlaceCells)
{
    const auto strided = Numbered<StridedLayout>(3, 2);
    const auto columns = Numbered<ColumnOrderLayout>(3, 2);
    EXPECT_EQ(strided.At(2, 1), 5);
    EXPECT_EQ(columns.At(2, 1), 5);
    EXPECT_EQ(strided.At(1, 0), 1);
    EXPECT_EQ(columns.At(1, 0), 2);
    EXPECT_EQ(columns.At(Pixel::Position(0, 1)), 1);
}

TEST(GridTest, ResizeKeepsVectorOrder)
{
    auto grid = Numbered<StridedLayout>(4, 2);
    grid.Resize(2, 4);
    EXPECT_EQ(grid.GetCellCount(), 8u);
    EXPECT_EQ(grid.At(1, 0), 1);
    EXPECT_EQ(grid.At(0, 1), 2);
    grid.Resize(1, 1);
    grid.Resize(2, 1);
    EXPECT_EQ(grid.At(0, 0), 0);
    EXPECT_EQ(grid.At(1, 0), 0); // new cells are value-initialised
}

// Grids of many blocks construct their cells on the workers: every cell must still be
// value-initialised, and a grown grid must keep its cells in vector order.
TEST(GridTest, LargeGridsConstructEveryCell)
{
    struct Cell {
        std::uint64_t value = 7;
        std::int32_t distance = -1;
    };
    Grid<Cell> cells(1280, 720);
    for (std::uint64_t i = 0; i < cells.GetCellCount(); ++i)
        ASSERT_TRUE(cells.Data()[i].value == 7 && cells.Data()[i].distance == -1) << i;

    auto grid = Numbered<StridedLayout>(640, 360);
    grid.Resize(1920, 1080);
    for (std::uint64_t i = 0; i < grid.GetCellCount(); ++i)
        ASSERT_EQ(grid.Data()[i], i < 640 * 360 ? static_cast<int>(i) : 0) << i;
    // Shrunk and grown again within its block: the regrown cells are value-initialised too.
    for (std::uint64_t i = 0; i < grid.GetCellCount(); ++i)
        grid.Data()[i] = 5;
    grid.Resize(10, 10);
    grid.Resize(1280, 720);
    for (std::uint64_t i = 0; i < grid.GetCellCount(); ++i)
        ASSERT_EQ(grid.Data()[i], i < 100 ? 5 : 0) << i;
}

TEST(GridTest, ContainsComparesUnsigned)
{
    const Grid<float> grid(3, 2);
    EXPECT_TRUE(grid.Contains(2, 1));
    EXPECT_FALSE(grid.Contains(3, 0));
    EXPECT_FALSE(grid.Contains(0, 2));
    const std::uint64_t minusOne = std::uint64_t{0} - 1;
    EXPECT_FALSE(grid.Contains(minusOne, 0));
    EXPECT_FALSE(Grid<float>().Contains(0, 0));
}

TEST(GridTest, EmptyGridRunsNoBody)
{
    Grid<int> grid;
    std::atomic<int> calls{0};
    grid.Fill(3);
    grid.ApplyFilter(0, [&](int, std::uint64_t, std::uint64_t) { return ++calls; }, Pixel::Region(0, 0, 0, 0));
    EXPECT_EQ(calls.load(), 0);
}

TEST(GridTest, FillAndApplyFilterCoverEveryCell)
{
    Grid<std::uint64_t> grid(5, 7);
    grid.Fill(9);
    for (std::uint64_t i = 0; i < grid.GetCellCount(); ++i)
        ASSERT_EQ(grid.Data()[i], 9u);

    // The functor sees image coordinates: the grid covers the region from (64, 128).
    const std::uint64_t source = 1000;
    grid.ApplyFilter(source, [](std::uint64_t s, std::uint64_t x, std::uint64_t y) { return s * y + x; },
                     Pixel::Region(64, 128, 69, 135));
    EXPECT_EQ(grid.At(0, 0), 128u * 1000u + 64u);
    EXPECT_EQ(grid.At(4, 6), 134u * 1000u + 68u);
}

TEST(GridTest, SwapExchangesContentAndSize)
{
    auto a = Numbered<StridedLayout>(3, 2);
    Grid<int> b(1, 1);
    a.Swap(b);
    EXPECT_EQ(a.GetWidth(), 1u);
    EXPECT_EQ(b.GetWidth(), 3u);
    EXPECT_EQ(b.At(2, 1), 5);
}

} // namespace
