/*
 * Checks importance sampling of environment maps from the grid up to the drawn directions. Small
 * maps are made from functions of the texture coordinate, so that the weight of every cell is
 * known beforehand. The first tests cover the grid, the row weights and the guided search over
 * running sums; the later ones build a sampler, collect its draws in a receiver and map the
 * directions back to cells. Statistical tests reseed the worker generators first, because the
 * draws come from state shared between tests and would otherwise depend on what ran before.
 */
#include "lights/EnvironmentMapGrids.h"
#include "lights/EnvironmentMapSampler.h"

#include "EnvironmentMapDoubles.h"
#include "foundation/DirectionMapping.h"
#include "foundation/WorkerGenerators.h"
#include "interface/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace Orvex;
using testing_support::KeepingReceiver;
using testing_support::MakeFunctionMap;

namespace {

constexpr double kPi = std::numbers::pi;

Colour Grey(float v) { return {v, v, v, 1.0f}; }

// Cell (i, j) of a w x h grid from the coordinates of its centre.
std::pair<int, int> CellOf(const TextureCoordinate& c, int w, int h)
{
    // Row 0 is at the top, where v is near 1, hence 1 - v. In an 8 x 4 grid the centre (0.0625,
    // 0.875) gives 0.5 in both directions and so cell (0, 0). Meant for points inside cells: u = 1
    // would give the column w, one past the end.
    return {static_cast<int>(c.u * static_cast<float>(w)), static_cast<int>((1.0f - c.v) * static_cast<float>(h))};
}

}  // namespace

TEST(EnvironmentMapGrids, CellCentresFootprintsAndClampedSizes)
{
    TextureCoordinate seen;
    // The map records the coordinate it is asked for, which shows where the helper samples.
    const auto map = MakeFunctionMap(8, 4, [&](const TextureCoordinate& c) { seen = c; return Grey(1.0f); });
    const ColourMap2DSATHelper helper(*map);
    Colour colour;
    helper.Evaluate(colour, 0, 0);
    EXPECT_FLOAT_EQ(seen.u, 0.5f / 8.0f);
    EXPECT_FLOAT_EQ(seen.v, 1.0f - 0.5f / 4.0f);
    // The footprint spans one whole cell, so a lookup can average over it and not just read its
    // centre.
    EXPECT_FLOAT_EQ(seen.footprintU, 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(seen.footprintV, 1.0f / 4.0f);

    struct Size { int w, h, gridW, gridH; };
    // Each axis is limited to 1024 by itself: 4096 x 2048 becomes a square grid, and smaller maps
    // keep their size.
    for (const Size s : {Size{4096, 2048, 1024, 1024}, Size{2048, 1024, 1024, 1024}, Size{512, 256, 512, 256}}) {
        const auto big = MakeFunctionMap(s.w, s.h, [](const TextureCoordinate&) { return Grey(1.0f); });
        const ColourMap2DSATHelper h(*big);
        EXPECT_EQ(h.GetWidth(), s.gridW);
        EXPECT_EQ(h.GetHeight(), s.gridH);
    }
}

TEST(EnvironmentMapGrids, LatitudeBandWeightIsTheRowsMeanCosine)
{
    // A single row spans all latitudes from -90 to 90 degrees. The cosine integrates to 2 over a
    // range of pi, which makes the mean 2 / pi.
    EXPECT_FLOAT_EQ(LatitudeBandWeight(0, 1), static_cast<float>(2.0 / kPi));
    // Rows 3 and 96 of 100 mirror each other across the equator and must weigh the same.
    EXPECT_FLOAT_EQ(LatitudeBandWeight(3, 100), LatitudeBandWeight(96, 100));
    EXPECT_GT(LatitudeBandWeight(50, 101), 0.9999f);
    // The row at the pole is pi / 1000 high, and its mean cosine is about half of that, 0.0016.
    EXPECT_LT(LatitudeBandWeight(0, 1000), 0.002f);
}

// The plain search every guided one must agree with.
std::uint64_t PlainFind(const std::vector<float>& run, float draw)
{
    // Takes the first entry greater than the draw. A cell without weight repeats the sum before it
    // and is therefore passed over: in {0, 0, 3, 3, 3} a draw of 0 gives index 2.
    const auto found = std::upper_bound(run.begin(), run.end(), draw);
    if (found != run.end())
        return static_cast<std::uint64_t>(found - run.begin());
    // A draw at or above the total finds nothing, so walk back to the last cell that raised the
    // sum, index 2 in the same example. The run must not be empty, or size() - 1 would wrap
    // around.
    std::uint64_t last = run.size() - 1;
    while (last > 0 && !(run[last] > run[last - 1]))
        --last;
    return last;
}

TEST(EnvironmentMapGrids, GuidedSearchesLandWhereThePlainSearchDoes)
{
    const std::vector<std::vector<float>> weights = {
        {5.0f},
        {0.0f, 0.0f, 3.0f, 0.0f, 0.0f},                       // zero cells around the only weight
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {1e-6f, 1e-6f, 1e-6f, 500.0f, 1e-6f, 1e-6f, 0.0f, 2.0f, 0.0f, 0.0f},  // a hot cell among faint ones
        {0.0f, 1e-30f, 7.0f, 7.0f, 0.0f, 1e-3f, 1e-3f, 1e-3f, 1e-3f, 1e-3f, 1e-3f, 1e-3f, 1e-3f, 0.0f},
    };
    std::mt19937 random(3);
    for (const auto& cells : weights) {
        // Sums are kept in float on purpose, so rounding plays its part: 1e-6 added to 500 is
        // lost, and such a cell ends up with no width at all.
        std::vector<float> run;
        float t = 0.0f;
        for (const float c : cells)
            run.push_back(t += c);
        const float total = run.back();
        // Draws at, just below and just above every entry, at the ends and in between.
        std::vector<float> draws = {0.0f, total, std::nextafter(total, 0.0f), std::nextafter(total, 1e30f)};
        for (const float e : run)
            for (const float d : {e, std::nextafter(e, 0.0f), std::nextafter(e, 1e30f)})
                draws.push_back(d);
        for (int k = 0; k < 200; ++k)
            draws.push_back(std::uniform_real_distribution<float>(0.0f, total)(random));
        // Covers one bucket for the whole run, a few, one for each entry, and more buckets than
        // entries.
        for (const std::uint32_t buckets : {1u, 3u, static_cast<std::uint32_t>(run.size()), 64u}) {
            // One extra element closes the last bucket, because the search reads both guide[b] and
            // guide[b + 1].
            std::vector<std::uint16_t> guide(buckets + 1);
            BuildRunGuide(run.data(), run.size(), total, guide.data(), buckets);
            for (const float d : draws) {
                // A draw equal to the total scales to the bucket count itself, so the result has
                // to be held to the last bucket. The assertion stops the test before a bad index
                // is used.
                const std::uint32_t b = RunGuideBucket(d, static_cast<float>(buckets) / total, buckets);
                ASSERT_LT(b, buckets);
                EXPECT_EQ(FindRunEntry(run.data(), run.size(), d, guide[b], guide[b + 1]), PlainFind(run, d))
                    << "draw " << d << " of " << total << ", " << buckets << " buckets";
            }
        }
        // Hints that miss the answer on either side only cost time.
        for (const float d : draws)
            for (const auto& [lo, hi] : {std::pair<std::uint64_t, std::uint64_t>{run.size() - 1, run.size() - 1},
                                        {0, 0}, {run.size() / 2, run.size() / 2}, {0, run.size() + 5}})
                EXPECT_EQ(FindRunEntry(run.data(), run.size(), d, lo, hi), PlainFind(run, d)) << d;
    }
    const float inf = std::numeric_limits<float>::infinity();
    // Converting NaN to an integer is undefined in C++, so the function has to catch it before the
    // conversion.
    EXPECT_EQ(RunGuideBucket(std::numeric_limits<float>::quiet_NaN(), 1.0f, 8), 0u);
    EXPECT_EQ(RunGuideBucket(1.0f, inf, 8), 7u);  // the scale of a column without weight
    // 0 * infinity is NaN, so this draw must go to bucket 0 like the NaN above.
    EXPECT_EQ(RunGuideBucket(0.0f, inf, 8), 0u);
}

TEST(EnvironmentMapSampler, MapsWithoutPositiveWeightAreRefused)
{
    // None of these can add positive weight: zero, a negative value, and NaN, for which every
    // ordering test is false.
    for (const float v : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto map = MakeFunctionMap(8, 4, [v](const TextureCoordinate&) { return Grey(v); });
        try {
            EnvironmentMapSampler sampler(*map);
            ADD_FAILURE() << "built from " << v;
        } catch (const EnvironmentMapSamplerException& e) {
            EXPECT_STREQ(e.what(), "Could not construct importance sampling distribution");
        }
    }
    const auto empty = MakeFunctionMap(0, 4, [](const TextureCoordinate&) { return Grey(1.0f); });
    // The braces matter: with round brackets the statement would declare a pointer named empty and
    // construct no sampler.
    EXPECT_THROW(EnvironmentMapSampler{*empty}, EnvironmentMapSamplerException);
}

TEST(EnvironmentMapSampler, OneNegativePixelWarnsOncePerConstructionAndWeighsNothing)
{
    const auto map = MakeFunctionMap(4, 2, [](const TextureCoordinate& c) {
        return CellOf(c, 4, 2) == std::pair{1, 0} ? Grey(-5.0f) : Grey(1.0f);
    });
    const std::string warning =
        "An environment map contains some non-positive pixels, which might yield unexpected results.\n";
    // The second round shows that the warning belongs to each sampler and is not given just once
    // per process. Comparing the whole text also catches a warning repeated within one
    // construction.
    for (int round = 0; round < 2; ++round) {
        testing_support::LogCapture log;
        const EnvironmentMapSampler sampler(*map);
        EXPECT_EQ(log.Text(), warning);
        EXPECT_EQ(sampler.CellPdf(1, 0), 0.0f);
        // The negative cell must not spoil its column: the cell below it can still be drawn.
        EXPECT_GT(sampler.CellPdf(1, 1), 0.0f);
    }
    // A black pixel is no warning.
    testing_support::LogCapture log;
    const auto black = MakeFunctionMap(4, 2, [](const TextureCoordinate& c) { return Grey(c.u < 0.5f ? 0.0f : 1.0f); });
    const EnvironmentMapSampler sampler(*black);
    EXPECT_EQ(log.Text(), "");
}

TEST(EnvironmentMapSampler, WhiteDensitiesDependOnlyOnTheRow)
{
    const auto map = MakeFunctionMap(4, 2, [](const TextureCoordinate&) { return Grey(1.0f); });
    const EnvironmentMapSampler sampler(*map);
    // Each of the 8 cells is drawn with probability 1/8. Its solid angle is 2 * pi² / 8 * sin(45°)
    // = 1.745, taken at the row's centre, so the density is about 0.0716. The lower row lies at
    // 135 degrees and has the same sine.
    const float expected = 0.125f / ((19.73921f / 8.0f) * std::sin(0.5f * 3.1415927f / 2.0f));
    for (std::uint64_t i = 0; i < 4; ++i)
        for (std::uint64_t j = 0; j < 2; ++j)
            EXPECT_FLOAT_EQ(sampler.CellPdf(i, j), expected);
    KeepingReceiver receiver;
    sampler.GenerateSamples(64, receiver);
    ASSERT_EQ(receiver.samples.size(), 64u);
    for (const auto& s : receiver.samples) {
        EXPECT_FLOAT_EQ(s.pdf, expected);
        EXPECT_NEAR(Length(s.direction), 1.0f, 1e-5f);
        // The density stored with a sample must agree with the one looked up from its direction,
        // or weights that combine the two would be biased.
        EXPECT_FLOAT_EQ(sampler.DirectionPdf(s.direction), s.pdf);
    }
}

// One bright cell behind zero-weight columns: a draw of 0, or one that rounds up to the
// total, must still land on it.
TEST(EnvironmentMapSampler, DrawsNeverPickAZeroWeightCell)
{
    const auto map = MakeFunctionMap(8, 8, [](const TextureCoordinate& c) {
        return CellOf(c, 8, 8) == std::pair{3, 0} ? Grey(1.0f) : Grey(0.0f);
    });
    const EnvironmentMapSampler sampler(*map);
    ReseedWorkerGenerators(7);
    KeepingReceiver receiver;
    sampler.GenerateSamples(512, receiver);  // a fresh Sobol stream starts with a draw of 0
    ASSERT_EQ(receiver.samples.size(), 512u);
    for (const auto& s : receiver.samples) {
        // Row 0 of 8 reaches from the zenith to pi / 8, or 22.5 degrees, so z can't fall below
        // cos(22.5°) = 0.924.
        EXPECT_GE(s.direction.z, std::cos(3.1415927f / 8.0f) - 1e-6f);
        // Maps the direction back to texture coordinates, which ties the sampler to the mapping
        // used for lookups.
        const Vector3 uv = DirectionToMapCoordinates(1, s.direction, {});
        EXPECT_EQ(static_cast<int>(uv.x * 8.0f), 3);
        EXPECT_GT(s.pdf, 0.0f);
        EXPECT_EQ(s.colour.r, 1.0f);
    }
    // Zero-weight columns and cells have density 0, not 0 / 0.
    EXPECT_EQ(sampler.CellPdf(0, 0), 0.0f);
    EXPECT_EQ(sampler.CellPdf(3, 5), 0.0f);
}

TEST(EnvironmentMapSampler, DirectionPdfEdgesStayInTheGrid)
{
    // Each cell's brightness is its index, so a density names its cell.
    const auto map = MakeFunctionMap(8, 4, [](const TextureCoordinate& c) {
        const auto [i, j] = CellOf(c, 8, 4);
        return Grey(static_cast<float>(1 + i + 8 * j));
    });
    const EnvironmentMapSampler sampler(*map);
    // Longitude pi is the far edge, where scaling gives column 8, so it must be pulled back to 7.
    // Latitude 0 lies on the border of rows 1 and 2 and goes to the lower one.
    EXPECT_FLOAT_EQ(sampler.DirectionPdf({0.0f, 1.0f, 0.0f}), sampler.CellPdf(7, 2));   // longitude pi
    EXPECT_FLOAT_EQ(sampler.DirectionPdf({0.0f, 0.0f, -1.0f}), sampler.CellPdf(7, 3));  // nadir: atan2(0, -0) is pi
    EXPECT_FLOAT_EQ(sampler.DirectionPdf({0.0f, 0.0f, 2.0f}), sampler.CellPdf(7, 0));   // unnormalised zenith
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // None of these can be turned into a unit direction, so the density is 0 and no cell index is
    // formed from NaN.
    for (const Vector3& d : {Vector3{nan, 0, 1}, Vector3{0, 0, 0}, Vector3{inf, 1, 0}, Vector3{0, nan, 0}})
        EXPECT_EQ(sampler.DirectionPdf(d), 0.0f);
    // Directions at cell centres find their own cells.
    for (std::uint64_t i = 0; i < 8; ++i)
        for (std::uint64_t j = 0; j < 4; ++j) {
            // Undoes the mapping for a cell's centre. Theta is negative in the upper rows: j = 0
            // gives -67.5 degrees, and z = -sin(theta) then points up.
            const float phi = (static_cast<float>(i) + 0.5f - 4.0f) * 2.0f * 3.1415927f / 8.0f;
            const float theta = (static_cast<float>(j) + 0.5f - 2.0f) * 3.1415927f / 4.0f;
            const Vector3 d{std::sin(phi) * std::cos(theta), -std::cos(phi) * std::cos(theta), -std::sin(theta)};
            EXPECT_EQ(sampler.DirectionPdf(d), sampler.CellPdf(i, j)) << i << " " << j;
            // The lookup mapping must name the same cell as the sampler, since each does its own
            // rounding at cell borders.
            const Vector3 uv = DirectionToMapCoordinates(1, d, {});
            EXPECT_EQ(CellOf({uv.x, uv.y}, 8, 4), (std::pair{static_cast<int>(i), static_cast<int>(j)}));
        }
}

TEST(EnvironmentMapSampler, DensityIntegratesToOneAndDrawsFollowTheLuminance)
{
    const int w = 64, h = 32;
    const auto map = MakeFunctionMap(w, h, [](const TextureCoordinate& c) {
        return Colour(0.2f + c.u * 3.0f, 0.1f + c.v, 0.5f * c.u * c.v, 1.0f);
    });
    const EnvironmentMapSampler sampler(*map);
    double integral = 0.0;
    for (int j = 0; j < h; ++j) {
        // These are the latitudes of the row's edges; the difference of their sines gives the
        // exact solid angle. The densities use the row's centre instead, so with 32 rows the sum
        // comes to about 0.9996, within the tolerance.
        const double top = kPi / 2 - kPi * j / h, bottom = kPi / 2 - kPi * (j + 1) / h;
        const double solidAngle = 2.0 * kPi / w * (std::sin(top) - std::sin(bottom));
        for (int i = 0; i < w; ++i)
            integral += sampler.CellPdf(i, j) * solidAngle;
    }
    EXPECT_NEAR(integral, 1.0, 1e-3);

    // Chi-square over 16 column groups of 4 columns against the columns' own weights.
    ReseedWorkerGenerators(12345);
    KeepingReceiver receiver;
    const int n = 40000;
    sampler.GenerateSamples(n, receiver);
    std::vector<double> observed(16), expected(16);
    for (const auto& s : receiver.samples) {
        const Vector3 uv = DirectionToMapCoordinates(1, s.direction, {});
        // The limit keeps u = 1 in the last group, as 64 / 4 would be index 16.
        observed[std::min(15, static_cast<int>(uv.x * w) / 4)] += 1.0;
    }
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) {
            const double top = kPi / 2 - kPi * j / h, bottom = kPi / 2 - kPi * (j + 1) / h;
            // Density times solid angle is a cell's probability; times n it is the number of draws
            // expected there.
            expected[i / 4] += sampler.CellPdf(i, j) * 2.0 * kPi / w * (std::sin(top) - std::sin(bottom)) * n;
        }
    double chi2 = 0.0;
    for (int g = 0; g < 16; ++g)
        chi2 += (observed[g] - expected[g]) * (observed[g] - expected[g]) / expected[g];
    EXPECT_LT(chi2, 37.7);  // 15 degrees of freedom, p = 0.001
}

// Every cell's share of the draws against its weight, on a map with a black column and a
// hot cell; each drawn density is its cell's.
TEST(EnvironmentMapSampler, DrawnCellsFollowTheCellWeights)
{
    const int w = 6, h = 4;
    // Column 2 is black and one cell is far brighter than the rest. The others repeat five levels
    // from 0.5 to 1.5: cell (1, 0) has 7 % 5 = 2 and so 1.0.
    const auto brightness = [](int i, int j) {
        if (i == 2)
            return 0.0f;
        if (i == 4 && j == 1)
            return 40.0f;
        return 0.5f + 0.25f * static_cast<float>((i * 7 + j * 3) % 5);
    };
    const auto map = MakeFunctionMap(w, h, [&](const TextureCoordinate& c) {
        const auto [i, j] = CellOf(c, w, h);
        return Grey(brightness(i, j));
    });
    const EnvironmentMapSampler sampler(*map);
    // Cells are stored column by column, so cell (4, 1) is at 4 * 4 + 1 = 17.
    std::vector<double> expected(w * h);
    double sum = 0.0;
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            sum += expected[i * h + j] = brightness(i, j) * LatitudeBandWeight(j, h);

    ReseedWorkerGenerators(99);
    KeepingReceiver receiver;
    const int n = 60000;
    sampler.GenerateSamples(n, receiver);
    std::vector<double> observed(w * h);
    for (const auto& s : receiver.samples) {
        const Vector3 uv = DirectionToMapCoordinates(1, s.direction, {});
        const auto [i, j] = CellOf({uv.x, uv.y}, w, h);
        // Stops before a cell outside the grid could index the counts.
        ASSERT_TRUE(i >= 0 && i < w && j >= 0 && j < h);
        // Exact equality is meant: a sample carries its cell's density unchanged.
        ASSERT_EQ(s.pdf, sampler.CellPdf(i, j));
        observed[i * h + j] += 1.0;
    }
    double chi2 = 0.0;
    for (int c = 0; c < w * h; ++c) {
        // An expected count of 0 can't be a divisor, and for such cells the rule is stricter
        // anyway: not one draw may land there.
        if (expected[c] == 0.0) {
            EXPECT_EQ(observed[c], 0.0) << "cell " << c;
            continue;
        }
        const double e = expected[c] / sum * n;
        chi2 += (observed[c] - e) * (observed[c] - e) / e;
    }
    // The black column removes 4 of the 24 cells, and the fixed total takes one more degree of
    // freedom: 20 - 1 = 19.
    EXPECT_LT(chi2, 43.8);  // 19 degrees of freedom, p = 0.001
}

// Drawing in one call or in several gives the same samples in the same order, whatever
// the call sizes.
TEST(EnvironmentMapSampler, DrawsDoNotDependOnHowTheyAreSplit)
{
    const auto map = MakeFunctionMap(16, 8, [](const TextureCoordinate& c) { return Grey(0.1f + c.u * c.v); });
    const EnvironmentMapSampler sampler(*map);
    // Reseeding at the start of each run restarts the random stream. Without it, every split would
    // carry on where the last one stopped and could not match.
    const auto draw = [&](std::initializer_list<std::uint64_t> counts) {
        ReseedWorkerGenerators(5);
        KeepingReceiver receiver;
        for (const std::uint64_t n : counts)
            sampler.GenerateSamples(n, receiver);
        return receiver.samples;
    };
    const auto whole = draw({37});
    ASSERT_EQ(whole.size(), 37u);
    // Every split adds up to 37. The uneven sizes make calls end at different places in the
    // stream, so draws that were prepared but dropped at the end of a call would show up as a
    // shift.
    for (const auto& split : {draw({1, 36}), draw({16, 16, 5}), draw({20, 17}), draw({3, 3, 3, 28})}) {
        ASSERT_EQ(split.size(), whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k) {
            // Compared without tolerance, because the same draws must go through the same
            // arithmetic.
            EXPECT_EQ(split[k].direction.x, whole[k].direction.x) << k;
            EXPECT_EQ(split[k].direction.z, whole[k].direction.z) << k;
            EXPECT_EQ(split[k].pdf, whole[k].pdf) << k;
        }
    }
}

TEST(EnvironmentMapSampler, NoDrawsNoCalls)
{
    const auto map = MakeFunctionMap(4, 2, [](const TextureCoordinate&) { return Grey(1.0f); });
    const EnvironmentMapSampler sampler(*map);
    KeepingReceiver receiver;
    // Asking for nothing is allowed and must leave the receiver empty.
    sampler.GenerateSamples(0, receiver);
    EXPECT_TRUE(receiver.samples.empty());
}
