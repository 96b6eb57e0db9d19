/*
 * Draws directions from an environment map, favouring cells by brightness times solid angle, and
 * tells the density of a given direction. The constructor builds running sums down each column and
 * across the column totals, plus guides that shorten the searches. GenerateSamples picks a column,
 * then a row within it, then a random place in the cell. DirectionPdf inverts that mapping, and
 * both take the density from CellPdf, so they agree. The tables are written only during
 * construction; sampling changes just the calling worker's generators.
 */
#include "lights/EnvironmentMapSampler.h"

#include "foundation/Logstream.h"
#include "foundation/ParallelFor.h"
#include "foundation/Prefetch.h"
#include "foundation/WorkerGenerators.h"
#include "lights/EnvironmentMapGrids.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <ostream>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;
// Few enough guide entries per column to stay cached, few enough rows per entry that a
// search mostly stays within one cache line of the column.
constexpr std::uint64_t kRowsPerGuideBucket = 4;
constexpr std::uint64_t kBatch = 32;

// Recovers an entry's own weight from the running sums; the first entry has no predecessor to
// subtract.
float Increment(const float* run, std::uint64_t k)
{
    return k == 0 ? run[0] : run[k] - run[k - 1];
}

}  // namespace

EnvironmentMapSampler::EnvironmentMapSampler(const ColourMap2D& map)
{
    const ColourMap2DSATHelper helper(map);
    if (helper.GetWidth() <= 0 || helper.GetHeight() <= 0)
        throw EnvironmentMapSamplerException();
    const std::uint64_t w = static_cast<std::uint64_t>(helper.GetWidth());
    const std::uint64_t h = static_cast<std::uint64_t>(helper.GetHeight());
    marginal.resize(w);
    cumulativeWeights.Resize(w, h);
    colours.Resize(w, h);

    std::vector<float> band(h);
    for (std::uint64_t j = 0; j < h; ++j)
        band[j] = LatitudeBandWeight(j, h);

    std::atomic<bool> nonPositive{false};
    // A column writes only its own cells, so columns need no lock, while the rows of one column
    // must stay in order for the running sum.
    ParallelFor(0, w, [&](std::uint64_t i) {
        float t = 0.0f;
        for (std::uint64_t j = 0; j < h; ++j) {
            Colour& c = colours.At(i, j);
            helper.Evaluate(c, i, j);
            float mean = (c.r + c.g + c.b) * 0.33333334f;
            // The negated test catches not-a-number as well as negative means. Only the weight
            // becomes zero; the stored colour stays as read. A mean of exactly zero passes without
            // raising the flag.
            if (!(mean >= 0.0f)) {
                mean = 0.0f;
                nonPositive.store(true, std::memory_order_relaxed);
            }
            t += mean * band[j];
            cumulativeWeights.At(i, j) = t;
        }
    });
    columnTotals.resize(w);
    float s = 0.0f;
    for (std::uint64_t i = 0; i < w; ++i) {
        // The last running sum of a column is its total. This loop stays serial because each
        // marginal entry builds on the one before.
        columnTotals[i] = cumulativeWeights.At(i, h - 1);
        s += columnTotals[i];
        marginal[i] = s;
    }
    // A map without any weight has nothing to draw from, and later divisions by the total would
    // fail; the negated test also rejects a sum that is not a number.
    if (!(s > 0.0f))
        throw EnvironmentMapSamplerException();
    rowSolidAngles.resize(h);
    const float cellCount = static_cast<float>(w) * static_cast<float>(h);
    for (std::uint64_t j = 0; j < h; ++j) {
        const float polar = (static_cast<float>(j) + 0.5f) * (kPi / static_cast<float>(h));
        // The solid angle of one cell: its step in longitude times its step in latitude, times the
        // sine at the row's middle. On a 4 x 2 grid that is 19.74 / 8 x 0.707, about 1.74.
        rowSolidAngles[j] = (19.73921f / cellCount) * std::sin(polar);
    }
    marginalGuideBuckets = static_cast<std::uint32_t>(w);
    marginalGuide.resize(marginalGuideBuckets + 1);
    BuildRunGuide(marginal.data(), w, s, marginalGuide.data(), marginalGuideBuckets);
    marginalGuideScale = static_cast<float>(marginalGuideBuckets) / s;
    // The minimum of 1 keeps maps with fewer than 4 rows working; 1024 rows give 256 buckets. Each
    // column's guide has one entry more than buckets, so that entry bucket + 1 exists for the last
    // bucket.
    rowGuideBuckets = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, h / kRowsPerGuideBucket));
    rowGuides.resize(w * (rowGuideBuckets + 1));
    rowGuideScales.resize(w);
    ParallelFor(0, w, [&](std::uint64_t i) {
        BuildRunGuide(cumulativeWeights.ColumnBegin(i), h, columnTotals[i], &rowGuides[i * (rowGuideBuckets + 1)],
                      rowGuideBuckets);
        // A column without weight gets a scale that is not finite, but it is not used, as the
        // column search skips entries that add nothing.
        rowGuideScales[i] = static_cast<float>(rowGuideBuckets) / columnTotals[i];
    });
    if (nonPositive.load())
        GetLogstream() << "An environment map contains some non-positive pixels, "
                       << "which might yield unexpected results." << std::endl;
}

float EnvironmentMapSampler::CellPdf(std::uint64_t i, std::uint64_t j) const
{
    const float* column = cumulativeWeights.ColumnBegin(i);
    const float columnTotal = columnTotals[i];
    // A cell of a column without weight is never drawn.
    if (!(columnTotal > 0.0f))
        return 0.0f;
    const float pc = Increment(marginal.data(), i) / marginal[GetWidth() - 1];
    const float pr = Increment(column, j) / columnTotal;
    // The chance of the column times that of the row within it, spread over the cell's solid
    // angle: 0.75 x 0.5 over 0.5 steradian gives 0.75. The density is constant across a cell.
    return pr * pc / rowSolidAngles[j];
}

float EnvironmentMapSampler::DirectionPdf(const Vector3& d) const
{
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
        return 0.0f;
    const float latitude = std::asin(d.z / Length(d));
    // The argument order and the sign of y undo the direction formula in GenerateSamples and must
    // change together with it.
    const float longitude = std::atan2(d.x, -d.y);
    if (!std::isfinite(latitude))  // the zero vector
        return 0.0f;
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    // Longitude -pi to pi spreads over 0 to w: with w = 8, the direction (1, 0, 0) has longitude
    // pi / 2 and falls in column 6.
    const std::int32_t column = static_cast<std::int32_t>(w * longitude * 0.15915494f + w * 0.5f);
    const std::int32_t row = static_cast<std::int32_t>(h * -latitude * 0.31830987f + h * 0.5f);
    // The upper ends lie one past the grid: longitude pi gives column w and straight down gives
    // row h, so both are pulled back to the last cell.
    const auto limit = [](std::int32_t k, std::uint64_t count) {
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(k, 0, static_cast<std::int64_t>(count) - 1));
    };
    return CellPdf(limit(column, GetWidth()), limit(row, GetHeight()));
}

void EnvironmentMapSampler::GenerateSamples(std::uint64_t n, SampleReceiver& receiver) const
{
    if (n == 0)
        return;
    const std::uint64_t w = GetWidth();
    const std::uint64_t h = GetHeight();
    const float total = marginal[w - 1];
    RandomGeneratorSobol<2>& sobol = GetWorkerSobol2();
    RandomGeneratorMersenne& mersenne = GetWorkerMersenne();
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    struct Pending {
        std::uint64_t i, j;
        float draw;
        const std::uint16_t* guide;
        float sinPhi, cosPhi, e2;
    };
    std::array<Pending, kBatch> batch;
    // The tables are far larger than the caches: each pass over a batch starts the reads the
    // next pass needs and does work that does not wait for them, so that a batch's cache
    // misses overlap instead of queuing. Each generator still hands out its numbers in
    // drawing order.
    for (std::uint64_t start = 0; start < n; start += kBatch) {
        const std::uint64_t m = std::min<std::uint64_t>(kBatch, n - start);
        for (std::uint64_t k = 0; k < m; ++k) {
            Pending& p = batch[k];
            // Column and row draws alternate on one two-dimensional generator; drawing all columns
            // first would pair the numbers differently.
            const float draw = sobol.Uniform(total);
            const std::uint16_t* guide = &marginalGuide[RunGuideBucket(draw, marginalGuideScale, marginalGuideBuckets)];
            p.i = FindRunEntry(marginal.data(), w, draw, guide[0], guide[1]);
            // The row draw is scaled to the chosen column's total, so the column search cannot be
            // put off to a later pass.
            p.draw = sobol.Uniform(columnTotals[p.i]);
            const std::uint32_t bucket = RunGuideBucket(p.draw, rowGuideScales[p.i], rowGuideBuckets);
            p.guide = &rowGuides[p.i * (rowGuideBuckets + 1) + bucket];
            Prefetch(p.guide);
        }
        for (std::uint64_t k = 0; k < m; ++k) {
            Pending& p = batch[k];
            const float* column = cumulativeWeights.ColumnBegin(p.i);
            // FindRunEntry first checks the entry before its lower hint; the maximum keeps this
            // index at 0 when the hint is 0.
            Prefetch(column + std::max<std::uint16_t>(p.guide[0], 1) - 1);
            Prefetch(column + p.guide[1]);
            const float e1 = mersenne.NextFloat();
            p.e2 = mersenne.NextFloat();
            // e1 places the sample within its column: with w = 8 and column 6, e1 = 0 gives pi / 2
            // and e1 = 0.5 gives 1.96.
            const float phi = (e1 + static_cast<float>(p.i) - fw * 0.5f) * 2.0f * kPi / fw;
            p.sinPhi = std::sin(phi);
            p.cosPhi = std::cos(phi);
        }
        for (std::uint64_t k = 0; k < m; ++k) {
            Pending& p = batch[k];
            p.j = FindRunEntry(cumulativeWeights.ColumnBegin(p.i), h, p.draw, p.guide[0], p.guide[1]);
            Prefetch(&colours.At(p.i, p.j));
        }
        for (std::uint64_t k = 0; k < m; ++k) {
            const Pending& p = batch[k];
            // Row 0 starts at -pi / 2, and the minus sign on the sine below turns that into +z,
            // the zenith.
            const float theta = (p.e2 + static_cast<float>(p.j) - fh * 0.5f) * kPi / fh;
            Sample sample;
            sample.pdf = CellPdf(p.i, p.j);
            sample.direction = {p.sinPhi * std::cos(theta), -p.cosPhi * std::cos(theta), -std::sin(theta)};
            // The colour is the cell's stored one, whatever the place within the cell, so it
            // matches the density, which is constant there too.
            sample.colour = colours.At(p.i, p.j);
            receiver.Receive(sample);
        }
    }
}

}  // namespace Orvex
