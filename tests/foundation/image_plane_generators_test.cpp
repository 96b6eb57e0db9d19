/*
 * Tests the generators that hand out sample positions on the image plane: in random order up to a
 * limit per pixel, guided by a budget grid, or pixel by pixel in raster order. The first two work
 * on a grid of sample counts: each position raises the count of its pixel, and the count before
 * that picks the jitter pair. Random draws come from one shared sequence, so most tests run in a
 * fixture that sets the seed option and clears it afterwards. Batches and draws made ahead by
 * workers are held against the one-at-a-time path, which serves as the reference.
 */
#include "foundation/ImagePlaneGenerators.h"
#include "foundation/PoissonDiscTable.h"
#include "foundation/RandomGeneratorSobol.h"
#include "foundation/SeedOption.h"
#include "foundation/TileOrder.h"
#include "foundation/WorkerGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Orvex;

// Row-major cells, as the framebuffer's grids lay them out.
template <class T>
class TestGrid {
public:
    // The grids handed to the generators are as large as the region, not the image, so cell (0, 0)
    // stands for the region's minimum corner.
    TestGrid(std::uint64_t width_, std::uint64_t height_, T value = T()) : width(width_), height(height_), cells(width_ * height_, value) {}

    // There is no range check: an x past the width lands in a later row.
    T& At(std::uint64_t x, std::uint64_t y) { return cells[y * width + x]; }
    std::uint64_t GetWidth() const { return width; }
    std::uint64_t GetHeight() const { return height; }

private:
    std::uint64_t width;
    std::uint64_t height;
    std::vector<T> cells;
};

// The pixel of a full image that a position falls in.
struct PixelOf {
    // Signed, so that a position left of or above the image shows up as a negative coordinate.
    std::int64_t x;
    std::int64_t y;
};

PixelOf Locate(const Vector2& p, int width, int height)
{
    // Positions have y growing upwards while rows count from the top, hence 1 - p.y: with a height
    // of 9, y = 0.75 gives 2.25, row 2. A plain cast would round -0.1 to pixel 0, whereas floor
    // gives -1.
    return {static_cast<std::int64_t>(std::floor(p.x * width)), static_cast<std::int64_t>(std::floor((1.0f - p.y) * height))};
}

// Stops at atMost or at the first false. The size is tested before Next is called, so no position
// is drawn and then lost, and a shorter result means that the generator gave up.
std::vector<Vector2> Drain(ImagePlaneSampleGenerator& generator, int atMost)
{
    std::vector<Vector2> positions;
    Vector2 p;
    while (static_cast<int>(positions.size()) < atMost && generator.Next(p))
        positions.push_back(p);
    return positions;
}

class SeededImagePlane : public testing::Test {
protected:
    void SetUp() override { SetSeedOption(1234); }
    // The option outlives a test, so leaving it set would seed whatever runs next in the same
    // process.
    void TearDown() override { SetSeedOption(std::nullopt); }
};

TEST(JitterInPixel, OffsetsFromThePixelCentreInPixels)
{
    // The pair (0.5, 0.5) is the middle of the pixel: 0.5 / 100 = 0.005 across, and 1 - 0.5 / 50 =
    // 0.99 up.
    const Vector2 p = JitterInPixel(0, 0, 100, 50, Vector2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(p.x, 0.005f);
    EXPECT_FLOAT_EQ(p.y, 0.99f);
    // The pair (0, 0) is the pixel's lower left corner. Row 7 of 10 covers y from 0.2 to 0.3, so
    // its lower edge is 0.2.
    const Vector2 corner = JitterInPixel(3, 7, 10, 10, Vector2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(corner.x, 0.3f);
    EXPECT_FLOAT_EQ(corner.y, 0.2f);  // rows count down from the top

    // Past the table's 512 pairs the pattern repeats.
    EXPECT_EQ(JitterInPixel(4, 5, 64, 48, 512u), JitterInPixel(4, 5, 64, 48, 0u));
    // 70000 is 136 * 512 + 368, so pair 368 is used.
    EXPECT_EQ(JitterInPixel(4, 5, 64, 48, 70000u), JitterInPixel(4, 5, 64, 48, 70000u % 512));
    EXPECT_EQ(JitterInPixel(4, 5, 64, 48, 9u), JitterInPixel(4, 5, 64, 48, GetPoissonDiscTable().Pair(9)));
}

// The terms worked out ahead give JitterInPixel's positions bit for bit, in a region off the
// image's corner and past the table's end.
TEST(JitterTerms, GiveJitterInPixelsPositions)
{
    // The minimum corner is not the origin because At takes coordinates relative to the region and
    // JitterInPixel takes those of the image; mixing them up would show here.
    const Pixel::Region region(7, 5, 307, 205);
    const JitterTerms terms(region, 320, 240);
    std::size_t mismatches = 0;
    for (const std::uint32_t n : {0u, 9u, 511u, 512u, 70000u})
        for (std::uint64_t y = region.minY; y < region.maxY; ++y)
            for (std::uint64_t x = region.minX; x < region.maxX; ++x) {
                const Vector2 expected = JitterInPixel(x, y, 320, 240, n);
                const Vector2 got = terms.At(static_cast<std::uint32_t>(x - region.minX),
                                             static_cast<std::uint32_t>(y - region.minY), n);
                // Comparing bytes also tells 0 from -0. Counting the mismatches gives one failure
                // at the end instead of up to 300000.
                mismatches += std::memcmp(&got, &expected, sizeof got) == 0 ? 0 : 1;
            }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(SeededImagePlane, RandomOrderOfCountZeroIsDoneAtOnce)
{
    TestGrid<std::uint16_t> counts(4, 4);
    auto generator = MakeRandomOrderGenerator(counts, 10, 10, Pixel::Region(2, 2, 6, 6), 0, 4);
    Vector2 p;
    EXPECT_FALSE(generator->Next(p));
    EXPECT_EQ(generator->Remaining(), 0u);
}

// Asked for positions with no pixel able to take one, a generator answers false
// instead of drawing forever.
TEST_F(SeededImagePlane, GeneratorsWithNoRoomAnswerFalseAtOnce)
{
    TestGrid<std::uint16_t> noCounts(0, 0);
    TestGrid<float> noBudget(0, 0);
    TestGrid<std::uint16_t> counts(2, 2);
    // The four cells add up to 3 units, exactly what is asked for, but none holds a whole unit, so
    // nothing may be handed out.
    TestGrid<float> fractions(2, 2, 0.75f);
    const Pixel::Region empty(3, 3, 3, 3);
    const Pixel::Region square(0, 0, 2, 2);

    struct Case {
        const char* name;
        std::unique_ptr<ImagePlaneSampleGenerator> generator;
    };
    Case cases[] = {
        {"empty region", MakeRandomOrderGenerator(noCounts, 10, 10, empty, 5, 4)},
        {"limit 0", MakeRandomOrderGenerator(counts, 10, 10, square, 5, 0)},
        {"empty budget grid", MakeGuidedGenerator(noCounts, 10, 10, noBudget, empty, 5)},
        {"only fractions of a unit", MakeGuidedGenerator(counts, 10, 10, fractions, square, 3)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector2 p;
        EXPECT_FALSE(c.generator->Next(p));
    }
}

TEST_F(SeededImagePlane, OnePixelTakesItsFirstPoissonPairsInTurn)
{
    // With a single pixel each accepted draw has to land on it, so the positions depend only on
    // its count: sample n takes pair n.
    TestGrid<std::uint16_t> counts(1, 1);
    auto generator = MakeRandomOrderGenerator(counts, 8, 6, Pixel::Region(5, 2, 6, 3), 5, 3);
    const std::vector<Vector2> positions = Drain(*generator, 3);
    ASSERT_EQ(positions.size(), 3u);
    for (std::uint32_t n = 0; n < 3; ++n)
        EXPECT_EQ(positions[n], JitterInPixel(5, 2, 8, 6, n)) << n;
    // Remaining is what was asked for less what was handed out, 5 - 3, even though the pixel has
    // no room left.
    EXPECT_EQ(generator->Remaining(), 2u);
    EXPECT_EQ(counts.At(0, 0), 3u);

    // Asked for more than the pixel may take: it says so instead of searching forever.
    Vector2 p;
    EXPECT_FALSE(generator->Next(p));
    EXPECT_EQ(counts.At(0, 0), 3u);
}

// Batches of the random stage, handed out together, are the positions Next hands out in turn,
// and leave the counts, what remains and the image-plane sequence as Next does.
TEST_F(SeededImagePlane, RandomOrderBatchesHandOutWhatNextDoes)
{
    // The samples each region pixel has before the stage.
    using Fill = std::uint16_t (*)(std::uint64_t x, std::uint64_t y, int limit);
    const Fill empty = [](std::uint64_t, std::uint64_t, int) { return std::uint16_t{0}; };
    // One pixel in five starts full and the others start with 0 or 1 samples, so draws are refused
    // from the beginning.
    const Fill mixed = [](std::uint64_t x, std::uint64_t y, int limit) {
        return static_cast<std::uint16_t>((x * 7 + y * 3) % 5 == 0 ? limit : (x + y) % 2);
    };
    // All full but one pixel in 97: nearly every draw is refused.
    const Fill nearlyFull = [](std::uint64_t x, std::uint64_t y, int limit) {
        return static_cast<std::uint16_t>((x + y * 1000) % 97 == 0 ? 0 : limit);
    };
    struct Case {
        const char* name;
        Pixel::Region region;
        std::uint64_t count;
        int limit;
        Fill fill;
    };
    // Room against count decides how a case ends. The first has 300 * 200 = 60000 free places for
    // 60000 samples, so it must find the very last pixel. The second has 11520 pixels with room
    // for at most 3 each, far below 100000. The last has 64 * 48 * 16 = 49152 places, so its count
    // of 40000 runs out first.
    const Case cases[] = {
        {"one sample per pixel, the last pixels found by many refused draws", Pixel::Region(7, 5, 307, 205), 60000, 1,
         empty},
        {"the limit reached before the count", Pixel::Region(0, 0, 160, 90), 100000, 3, mixed},
        {"the count reached first", Pixel::Region(20, 0, 220, 120), 50001, 4, mixed},
        {"a nearly full region: rounds of many draws that give few positions", Pixel::Region(0, 0, 320, 240), 100000,
         16, nearlyFull},
        {"few pixels taken many times a round, the count reached inside one", Pixel::Region(3, 2, 67, 50), 40000, 16,
         empty},
    };
    // Everything a run leaves behind that the two ways of drawing could differ in.
    struct Outcome {
        PositionList positions;
        std::vector<std::uint64_t> handed;
        // One entry per batch, filled only by the batched run.
        std::vector<bool> inTileOrder;
        std::vector<std::uint16_t> counts;
        std::uint64_t remaining = 0;
        // The next draws from the shared sequence after the run. They match only if both runs left
        // the sequence at the same point.
        std::vector<std::uint64_t> after;
    };
    // Batches drawn in one round come in tile order.
    std::size_t ordered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t columns = c.region.maxX - c.region.minX, rows = c.region.maxY - c.region.minY;
        // Each run gets fresh counts and a new generator. Comparing two runs relies on the
        // sequence starting over from the seed when a generator is made.
        const auto run = [&](bool batched) {
            TestGrid<std::uint16_t> counts(columns, rows);
            for (std::uint64_t y = 0; y < rows; ++y)
                for (std::uint64_t x = 0; x < columns; ++x)
                    counts.At(x, y) = c.fill(x, y, c.limit);
            auto generator = MakeRandomOrderGenerator(counts, 320, 240, c.region, c.count, c.limit);
            Outcome outcome;
            // Growing batches, as the passes ask for them, until one comes back short.
            for (std::uint64_t batch = 4000;; batch = batch * 6 / 5) {
                // Batch sizes go 4000, 4800, 5760 and so on, so their ends fall at different
                // places among the draws.
                std::uint64_t handed = 0;
                if (batched) {
                    // NextBatch appends to the list and returns how many positions it added, fewer
                    // than asked only when the generator is done.
                    handed = generator->NextBatch(outcome.positions, batch);
                    outcome.inTileOrder.push_back(generator->LastBatchInTileOrder());
                } else {
                    Vector2 p;
                    for (; handed < batch && generator->Next(p); ++handed)
                        outcome.positions.push_back(p);
                }
                outcome.handed.push_back(handed);
                if (handed < batch)
                    break;
            }
            for (std::uint64_t y = 0; y < rows; ++y)
                for (std::uint64_t x = 0; x < columns; ++x)
                    outcome.counts.push_back(counts.At(x, y));
            outcome.remaining = generator->Remaining();
            for (int i = 0; i < 50; ++i) {
                const ImagePlaneDetail::Cell cell = ImagePlaneDetail::DrawCell(17, 13);
                // x is below 17, so each cell gets its own number.
                outcome.after.push_back(cell.x + 17 * cell.y);
            }
            return outcome;
        };
        const Outcome serial = run(false);
        const Outcome batched = run(true);
        // These have to stop the test: the loops below index the batched results with the serial
        // run's sizes.
        ASSERT_EQ(batched.handed, serial.handed);
        ASSERT_EQ(batched.positions.size(), serial.positions.size());
        // Batch by batch the same positions, those of a pixel in the same order; a batch in tile
        // order is the serial one sorted into it.
        const TileOrderKeys order(320, 240);
        TileSortScratch scratch;
        // Sorts a copy, so the recorded order stays available for the other checks.
        const auto tileSorted = [&](const Vector2* first, std::uint64_t n) {
            std::vector<Vector2> sorted(first, first + n);
            SortRangeIntoTileOrder(sorted, sorted, order, scratch);
            return sorted;
        };
        std::size_t mismatches = 0, unordered = 0;
        std::uint64_t start = 0;
        for (std::size_t k = 0; k < serial.handed.size(); ++k) {
            const std::uint64_t n = serial.handed[k];
            const std::vector<Vector2> expected = tileSorted(serial.positions.data() + start, n);
            // A batch reported as in tile order is compared as it came, so a wrong report shows up
            // as mismatches. Other batches are sorted first, because only their order may differ.
            const std::vector<Vector2> got = batched.inTileOrder[k]
                                                 ? std::vector<Vector2>(batched.positions.data() + start,
                                                                        batched.positions.data() + start + n)
                                                 : tileSorted(batched.positions.data() + start, n);
            unordered += batched.inTileOrder[k] ? 0 : 1;
            for (std::uint64_t i = 0; i < n; ++i)
                mismatches += got[i] == expected[i] ? 0 : 1;
            start += n;
        }
        EXPECT_EQ(mismatches, 0u);
        ordered += batched.inTileOrder.size() - unordered;
        EXPECT_EQ(batched.counts, serial.counts);
        EXPECT_EQ(batched.remaining, serial.remaining);
        EXPECT_EQ(batched.after, serial.after);
    }
    // If no batch had come in tile order, the unsorted comparison above would not have run at all.
    EXPECT_GT(ordered, 0u);
}

// The workers' draws, handed on block by block, are the cells DrawCell gives in turn, over
// rounds of any length that each use only some of their draws.
TEST_F(SeededImagePlane, DrawsAheadAreTheSingleDrawsInTurn)
{
    using namespace ImagePlaneDetail;
    struct Shape {
        int columns;
        int rows;
    };
    // A cell is packed as x in the low 16 bits and y above them. With 65535 columns the largest x
    // is 65534, which still fits.
    const Shape shapes[] = {{1, 1}, {1280, 720}, {3, 9000}, {65535, 2}};
    // The draws of a round and how many of them it uses: parts and blocks of every length.
    struct Round {
        // Draws made by the workers in this round, and how many of them, from the front, are taken
        // as consumed.
        std::uint64_t draws;
        std::uint64_t used;
    };
    // The rounds use all, nearly all, a few or none of their draws, 328230 in total. A sequence
    // that moved on by the draws instead of the used ones would go wrong from the second round.
    const Round rounds[] = {{1, 1}, {100000, 37}, {8193, 8193}, {300001, 250000}, {4096, 0}, {70000, 69999}};
    for (const std::uint32_t seed : {1234u, 0xDEADBEEFu}) {
        SetSeedOption(seed);
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(testing::Message() << seed << ": " << shape.columns << " x " << shape.rows);
            ReseedImagePlaneSobol();
            std::vector<std::uint32_t> ahead;
            for (const Round& round : rounds) {
                // DrawCellsAhead is called only for a round length that CanDrawAhead accepts.
                ASSERT_TRUE(CanDrawAhead(round.draws));
                const std::vector<IndexRange> parts = DrawParts(round.draws);
                std::vector<std::uint32_t> cells(round.draws);
                // Where each part's next block must start: its blocks come in order, one worker each.
                std::vector<std::uint64_t> next(parts.size());
                // Elements are char because workers may set different entries at the same time;
                // vector<bool> packs its entries into shared words, which would make that a data
                // race.
                std::vector<char> outOfOrder(parts.size(), 0);
                for (std::size_t p = 0; p < parts.size(); ++p)
                    next[p] = parts[p].begin;
                DrawCellsAhead(shape.columns, shape.rows, round.draws,
                               [&](std::uint64_t p, std::uint64_t first, const std::uint32_t* block, std::uint64_t n) {
                                   // The range is checked before the copy, so a misplaced block is
                                   // recorded instead of written outside its part. Failures are
                                   // only flagged here and reported once the workers are done.
                                   if (first != next[p] || n == 0 || first + n > parts[p].end)
                                       outOfOrder[p] = 1;
                                   else
                                       std::copy(block, block + n, cells.begin() + static_cast<std::ptrdiff_t>(first));
                                   next[p] = first + n;
                               });
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    EXPECT_EQ(outOfOrder[p], 0) << p;
                    // Blocks that follow on from each other and stop at the part's end leave no
                    // draw out.
                    EXPECT_EQ(next[p], parts[p].end) << p;
                }
                ahead.insert(ahead.end(), cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(round.used));
                // Moves the shared sequence past the used draws only, so the next round starts at
                // the first unused one: after 100000 draws with 37 used, it goes on by 37.
                SkipDraws(round.used);
            }
            // Read before the 50 draws below, which move the counter themselves.
            const std::uint32_t aheadCounter = GetImagePlaneSobol().State().counter;
            std::vector<std::uint64_t> afterAhead;
            for (int i = 0; i < 50; ++i) {
                const Cell cell = DrawCell(shape.columns, shape.rows);
                afterAhead.push_back(cell.x | cell.y << 16);
            }

            // The same points drawn one at a time, a point DrawCell passes over standing as kNoCell.
            ReseedImagePlaneSobol();
            // A reference, so the counter read through it follows each draw.
            const RandomGeneratorSobolImpl& state = GetImagePlaneSobol().State();
            std::vector<std::uint32_t> single;
            while (single.size() < ahead.size()) {
                const std::uint32_t before = state.counter;
                const Cell cell = DrawCell(shape.columns, shape.rows);
                // One DrawCell can consume several points. If the counter goes from 10 to 13, two
                // points were passed over and the third gave the cell, so two kNoCell entries go
                // in first.
                single.insert(single.end(), state.counter - before - 1, kNoCell);
                single.push_back(static_cast<std::uint32_t>(cell.x | cell.y << 16));
            }
            // Compared inside EXPECT_TRUE so that a failure does not try to print the two long
            // lists.
            EXPECT_TRUE(single == ahead);
            EXPECT_EQ(state.counter, aheadCounter);
            std::vector<std::uint64_t> afterSingle;
            for (int i = 0; i < 50; ++i) {
                const Cell cell = DrawCell(shape.columns, shape.rows);
                afterSingle.push_back(cell.x | cell.y << 16);
            }
            EXPECT_EQ(afterSingle, afterAhead);
        }
    }
}

TEST_F(SeededImagePlane, RandomOrderFillsTheRegionUpToTheLimit)
{
    const Pixel::Region region(3, 1, 8, 5);  // 5 x 4 pixels of a 12 x 9 image
    TestGrid<std::uint16_t> counts(5, 4);
    counts.At(0, 0) = 2;  // already full
    counts.At(4, 3) = 1;
    auto generator = MakeRandomOrderGenerator(counts, 12, 9, region, 1000, 2);
    const std::vector<Vector2> positions = Drain(*generator, 1000);
    // 20 pixels with room for 2 each, less the 3 samples already counted, leaves 37 of the 1000
    // asked for.
    EXPECT_EQ(positions.size(), 20u * 2 - 3);

    // Counts where the positions really fall, independently of the generator's own counts, so a
    // count raised for the wrong pixel is noticed.
    TestGrid<int> landed(5, 4);
    for (const Vector2& p : positions) {
        const PixelOf pixel = Locate(p, 12, 9);
        // A negative coordinate turns into a huge unsigned one and fails this check. It has to
        // stop the test, because the next line uses the pixel as an index.
        ASSERT_TRUE(region.Contains({static_cast<std::uint64_t>(pixel.x), static_cast<std::uint64_t>(pixel.y)}))
            << p.x << " " << p.y;
        ++landed.At(pixel.x - 3, pixel.y - 1);
    }
    for (std::uint64_t y = 0; y < 4; ++y) {
        for (std::uint64_t x = 0; x < 5; ++x) {
            EXPECT_EQ(counts.At(x, y), 2u) << x << "," << y;
            const int before = (x == 0 && y == 0) ? 2 : (x == 4 && y == 3) ? 1 : 0;
            EXPECT_EQ(landed.At(x, y), 2 - before) << x << "," << y;
        }
    }
}

TEST_F(SeededImagePlane, TheSeedOptionRepeatsThePositions)
{
    const auto run = [] {
        TestGrid<std::uint16_t> counts(30, 20);
        auto generator = MakeRandomOrderGenerator(counts, 30, 20, Pixel::Region(0, 0, 30, 20), 900, 2);
        return Drain(*generator, 900);
    };
    const std::vector<Vector2> first = run();
    EXPECT_EQ(first.size(), 900u);
    // The second run has to start the sequence afresh; carrying on where the first stopped would
    // give other positions.
    EXPECT_EQ(run(), first);
}

TEST_F(SeededImagePlane, SamplesSpreadOverTheRegionBeforeAnyPixelRepeats)
{
    // Low discrepancy: 256 positions with the limit at 2 reach far more of the 256 pixels
    // than independent draws would (about 162).
    TestGrid<std::uint16_t> counts(16, 16);
    auto generator = MakeRandomOrderGenerator(counts, 16, 16, Pixel::Region(0, 0, 16, 16), 256, 2);
    Drain(*generator, 256);
    int covered = 0;
    for (std::uint64_t y = 0; y < 16; ++y)
        for (std::uint64_t x = 0; x < 16; ++x)
            covered += counts.At(x, y) > 0;
    // An independent draw misses a given pixel with chance 255/256, so after 256 draws about 37%
    // stay empty and about 162 are covered. The bound of 185 is well above that.
    EXPECT_GT(covered, 185);
}

TEST_F(SeededImagePlane, GuidedGeneratorSpendsWholeBudgetUnits)
{
    const Pixel::Region region(10, 20, 12, 22);
    TestGrid<std::uint16_t> counts(2, 2);
    // Seven earlier samples, so the next one here must take pair 7 and raise the count to 8.
    counts.At(1, 1) = 7;
    TestGrid<float> budget(2, 2);
    // Only whole units are spent: 2.5 pays for two samples and keeps 0.5, 0.9 pays for none and
    // 1.0 for one.
    budget.At(0, 0) = 2.5f;
    budget.At(1, 0) = 0.0f;
    budget.At(0, 1) = 0.9f;
    budget.At(1, 1) = 1.0f;
    // Asked for more than the three whole units: it stops at three.
    auto generator = MakeGuidedGenerator(counts, 40, 30, budget, region, 10);
    const std::vector<Vector2> positions = Drain(*generator, 10);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(budget.At(0, 0), 0.5f);
    EXPECT_EQ(budget.At(1, 0), 0.0f);
    EXPECT_EQ(budget.At(0, 1), 0.9f);
    EXPECT_EQ(budget.At(1, 1), 0.0f);
    EXPECT_EQ(counts.At(0, 0), 2u);
    EXPECT_EQ(counts.At(1, 1), 8u);
    EXPECT_EQ(generator->Remaining(), 7u);

    int inTopLeft = 0;
    bool sawSeventhSample = false;
    for (const Vector2& p : positions) {
        const PixelOf pixel = Locate(p, 40, 30);
        // Two of the three positions belong to the region's first pixel. The other must be the one
        // in pixel (11, 21).
        if (pixel.x == 10 && pixel.y == 20)
            ++inTopLeft;
        else
            sawSeventhSample = p == JitterInPixel(11, 21, 40, 30, 7u);
    }
    EXPECT_EQ(inTopLeft, 2);
    EXPECT_TRUE(sawSeventhSample);
}

TEST(RasterOrderGenerator, VisitsEveryPixelCentreRowByRow)
{
    // The region passed covers one pixel, yet all four centres are expected: the width and height
    // set what is visited.
    RasterOrderGenerator generator(2, 2, Pixel::Region(1, 1, 2, 2));
    EXPECT_EQ(generator.Remaining(), 4u);
    // Centres lie at (i + 0.5) / 2, with x changing fastest and y rising from 0.25 to 0.75.
    const std::vector<Vector2> expected{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Vector2 p;
        ASSERT_TRUE(generator.Next(p));
        EXPECT_EQ(p, expected[i]);
        EXPECT_EQ(generator.Remaining(), 3 - i);
    }
    Vector2 p;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(generator.Next(p));  // stays done
    // Further calls after the end must not take the unsigned count below zero, where it would wrap
    // to a huge number.
    EXPECT_EQ(generator.Remaining(), 0u);

    // A width of 0 leaves no pixels whatever the height, so the first call already answers false.
    RasterOrderGenerator empty(0, 3, Pixel::Region());
    EXPECT_FALSE(empty.Next(p));
    EXPECT_EQ(empty.Remaining(), 0u);
}

}  // namespace
