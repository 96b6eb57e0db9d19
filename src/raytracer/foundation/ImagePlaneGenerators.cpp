/*
 * Draws grid cells from the shared image-plane Sobol generator, either singly or in bulk on the
 * workers. Both ways turn a point into a cell with CellOfPoint, so a bulk run yields the cells
 * that repeated DrawCell calls would. A bulk run goes CanDrawAhead, DrawCellsAhead, SkipDraws: the
 * middle step only reads the generator's state, and the last one moves it on.
 */
#include "foundation/ImagePlaneGenerators.h"

#include "foundation/RandomNumberGenerator.h"
#include "foundation/SeedOption.h"
#include "foundation/WorkerGenerators.h"

#include <algorithm>
#include <array>
#include <optional>

namespace Orvex::ImagePlaneDetail {

namespace {

// The cell a point picks; none for a coordinate of 1.
std::optional<Cell> CellOfPoint(float u, float v, int columns, int rows)
{
    if (u >= 1.0f || v >= 1.0f)
        return std::nullopt;
    const int x = std::clamp(static_cast<int>(static_cast<float>(columns) * u), 0, columns - 1);
    // The clamp matters at v = 0: with 10 rows the product is 10, which becomes row 9, the bottom
    // one.
    const int y = std::clamp(static_cast<int>((1.0f - v) * static_cast<float>(rows)), 0, rows - 1);
    return Cell{static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)};
}

// Positions below which the workers are not worth their start.
constexpr std::uint64_t kPointsPerPart = 8192;
// Draws handed on at once: their cells stay in the first-level cache.
constexpr std::uint64_t kDrawBlock = 1024;

} // namespace

Cell DrawCell(int columns, int rows)
{
    RandomGeneratorSobol<2>& sobol = GetImagePlaneSobol();
    // A refused point still uses up both its coordinates, so bulk draws must count it as a draw
    // too.
    for (;;) {
        const float u = sobol.NextFloat();
        const float v = sobol.NextFloat();
        if (const std::optional<Cell> cell = CellOfPoint(u, v, columns, rows))
            return *cell;
    }
}

bool CanDrawAhead(std::uint64_t count)
{
    const RandomGeneratorSobolImpl& state = GetImagePlaneSobol().State();
    return state.read == 0 && state.CanJump(count + 1);
}

std::vector<IndexRange> DrawParts(std::uint64_t count)
{
    const std::uint64_t most = kTasksPerWorker * GetProcessorCount();
    // With 4 processors the limit is 16 parts: 100000 draws make 12, 200000 are held to 16, and
    // fewer than 16384 stay in one. Callers size their lists by this split, so it must depend on
    // nothing that changes between two calls.
    return SplitRange(0, count, std::clamp<std::uint64_t>(count / kPointsPerPart, 1, most));
}

void DrawCellsAhead(int columns, int rows, std::uint64_t count, const DrawnBlock& drawn)
{
    const RandomGeneratorSobolImpl& state = GetImagePlaneSobol().State();
    const std::vector<IndexRange> parts = DrawParts(count);
    const RandomGeneratorSobolImpl::PairSteps shared = state.Steps();
    ParallelForDynamic(parts.size(), [&](std::uint64_t part) {
        // This worker's own copies, which the cell stores cannot be taken to change.
        const RandomGeneratorSobolImpl::PairSteps steps = shared;
        const int sideX = columns;
        const int sideY = rows;
        const std::uint32_t counter = state.counter;
        // Starts at the part's own first draw, so the cells do not depend on which worker takes
        // the part.
        std::array<std::uint32_t, 2> words = state.WordsAhead(parts[part].begin);
        std::array<std::uint32_t, kDrawBlock> cells;
        for (std::uint64_t first = parts[part].begin; first < parts[part].end; first += kDrawBlock) {
            const std::uint64_t n = std::min<std::uint64_t>(kDrawBlock, parts[part].end - first);
            for (std::uint64_t i = 0; i < n; ++i) {
                const std::optional<Cell> cell = CellOfPoint(RandomGeneratorSobolImpl::ToCoordinate(words[0]),
                                                             RandomGeneratorSobolImpl::ToCoordinate(words[1]),
                                                             sideX, sideY);
                // Column 3 of row 2 packs to 131075. With sides below 65536 no real cell can equal
                // kNoCell.
                cells[i] = cell ? static_cast<std::uint32_t>(cell->x | cell->y << 16) : kNoCell;
                // Steps after refused points as well, keeping the words in line with the draw
                // index.
                steps.Step(words, static_cast<std::uint32_t>(counter + first + i));
            }
            drawn(part, first, cells.data(), n);
        }
    });
}

void SkipDraws(std::uint64_t count)
{
    GetImagePlaneSobol().State().Jump(count);
}

void ReseedImagePlaneSobol()
{
    const std::uint32_t clock = ClockSeed();
    RandomGeneratorSobol<2>& sobol = GetImagePlaneSobol();
    sobol.Seed(GetSeedOption().value_or(clock));
}

}  // namespace Orvex::ImagePlaneDetail
