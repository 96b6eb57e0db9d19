#pragma once
// The two image-plane generators of a render: random order with a cap per pixel (the
// first passes), and guided by a per-pixel budget. Both pick pixels with the process-wide
// image-plane Sobol generator and jitter inside the pixel by how many samples it has had.
//
// The grids cover the region, cell (0, 0) at its minimum corner, and are owned by the
// caller; any grid type with At(x, y) (a cell reference), GetWidth() and GetHeight()
// serves.
#include "foundation/ImagePlaneSampleGenerator.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace Orvex {

namespace ImagePlaneDetail {

struct Cell {
    std::uint64_t x;
    std::uint64_t y;
};

// Sobol points are drawn until both coordinates lie below 1; the first picks the column
// of a columns x rows grid, the second the row (0 at the bottom of the grid, so row 0 is
// the top). Both grid sides are at least 1.
Cell DrawCell(int columns, int rows);

// Seeds the image-plane Sobol generator from the "seed" option, else the clock.
void ReseedImagePlaneSobol();

template <class CountGrid>
class RandomGenerator final : public ImagePlaneSampleGenerator {
public:
    RandomGenerator(CountGrid& counts_, int width_, int height_, const Pixel::Region& region_, std::uint64_t count,
                    std::uint16_t limit_)
        : ImagePlaneSampleGenerator(region_, width_, height_), counts(&counts_), remaining(count), limit(limit_)
    {
        capacity = FreeCapacity();
        ReseedImagePlaneSobol();
    }

    // False too once every region pixel has reached the limit, however many positions
    // were asked for: no pixel is left to take one.
    bool Next(Vector2& position) override
    {
        if (remaining == 0 || capacity == 0)
            return false;
        Cell cell;
        do
            cell = DrawCell(Columns(), Rows());
        while (!(counts->At(cell.x, cell.y) < limit));
        auto& samples = counts->At(cell.x, cell.y);
        const std::uint16_t n = samples;
        samples = static_cast<std::uint16_t>(n + 1);
        position = JitterInPixel(cell.x + region.minX, cell.y + region.minY, width, height, n);
        --remaining;
        --capacity;
        return true;
    }

    std::uint64_t Remaining() const override { return remaining; }

private:
    int Columns() const { return static_cast<int>(region.maxX - region.minX); }
    int Rows() const { return static_cast<int>(region.maxY - region.minY); }

    std::uint64_t FreeCapacity() const
    {
        std::uint64_t free = 0;
        for (int y = 0; y < Rows(); ++y) {
            for (int x = 0; x < Columns(); ++x) {
                const std::uint16_t n = counts->At(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
                free += n < limit ? limit - n : 0;
            }
        }
        return free;
    }

    CountGrid* counts;
    std::uint64_t remaining;
    std::uint16_t limit;
    std::uint64_t capacity = 0;
};

template <class CountGrid, class BudgetGrid>
class GuidedGenerator final : public ImagePlaneSampleGenerator {
public:
    GuidedGenerator(CountGrid& counts_, int width_, int height_, BudgetGrid& budget_, const Pixel::Region& region_,
                    std::uint64_t count)
        : ImagePlaneSampleGenerator(region_, width_, height_), counts(&counts_), budget(&budget_), remaining(count)
    {
        capacity = WholeBudgetUnits();
    }

    // False too once no cell holds a whole unit of budget.
    bool Next(Vector2& position) override
    {
        if (remaining == 0 || capacity == 0)
            return false;
        const int columns = static_cast<int>(budget->GetWidth());
        const int rows = static_cast<int>(budget->GetHeight());
        Cell cell;
        do
            cell = DrawCell(columns, rows);
        while (!(budget->At(cell.x, cell.y) >= 1.0f));
        auto& samples = counts->At(cell.x, cell.y);
        const std::uint16_t n = samples;
        samples = static_cast<std::uint16_t>(n + 1);
        position = JitterInPixel(cell.x + region.minX, cell.y + region.minY, width, height, n);
        budget->At(cell.x, cell.y) -= 1.0f;
        --remaining;
        --capacity;
        return true;
    }

    std::uint64_t Remaining() const override { return remaining; }

private:
    std::uint64_t WholeBudgetUnits() const
    {
        std::uint64_t units = 0;
        for (std::uint64_t y = 0; y < budget->GetHeight(); ++y) {
            for (std::uint64_t x = 0; x < budget->GetWidth(); ++x) {
                const float b = budget->At(x, y);
                if (b >= 1.0f)
                    units += static_cast<std::uint64_t>(std::fmin(std::floor(b), 0x1p62f));
            }
        }
        return units;
    }

    CountGrid* counts;
    BudgetGrid* budget;
    std::uint64_t remaining;
    std::uint64_t capacity = 0;
};

}  // namespace ImagePlaneDetail

// Spreads count positions at random over the region, at most limit per pixel (limit is
// kept in 16 bits). Building one re-seeds the image-plane Sobol generator, so with the
// "seed" option equal arguments give equal position sequences.
template <class CountGrid>
std::unique_ptr<ImagePlaneSampleGenerator> MakeRandomOrderGenerator(CountGrid& counts, int width, int height,
                                                                    const Pixel::Region& region, std::uint64_t count,
                                                                    int limit)
{
    return std::make_unique<ImagePlaneDetail::RandomGenerator<CountGrid>>(counts, width, height, region, count,
                                                                          static_cast<std::uint16_t>(limit));
}

// Hands out count positions, one per whole unit of each pixel's budget (count being the
// sum of the budgets), taking the units off the budget grid.
template <class CountGrid, class BudgetGrid>
std::unique_ptr<ImagePlaneSampleGenerator> MakeGuidedGenerator(CountGrid& counts, int width, int height,
                                                               BudgetGrid& budget, const Pixel::Region& region,
                                                               std::uint64_t count)
{
    return std::make_unique<ImagePlaneDetail::GuidedGenerator<CountGrid, BudgetGrid>>(counts, width, height, budget,
                                                                                      region, count);
}

}  // namespace Orvex
