#include "lights/EnvironmentMapSampler.h"

#include "foundation/Logstream.h"
#include "foundation/ParallelFor.h"
#include "foundation/WorkerGenerators.h"
#include "lights/EnvironmentMapGrids.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ostream>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;

// The entry whose run [begin, end) holds draw: the first entry greater than it, so entries
// that repeat their predecessor (zero weight) are never picked. A draw that rounded up to
// the total takes the last entry that adds weight.
std::uint64_t FindCell(const float* begin, const float* end, float draw)
{
    const float* found = std::upper_bound(begin, end, draw);
    if (found != end)
        return static_cast<std::uint64_t>(found - begin);
    std::uint64_t last = static_cast<std::uint64_t>(end - begin) - 1;
    while (last > 0 && !(begin[last] > begin[last - 1]))
        --last;
    return last;
}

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
    ParallelFor(0, w, [&](std::uint64_t i) {
        float t = 0.0f;
        for (std::uint64_t j = 0; j < h; ++j) {
            Colour& c = colours.At(i, j);
            helper.Evaluate(c, i, j);
            float mean = (c.r + c.g + c.b) * 0.33333334f;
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
        columnTotals[i] = cumulativeWeights.At(i, h - 1);
        s += columnTotals[i];
        marginal[i] = s;
    }
    if (!(s > 0.0f))
        throw EnvironmentMapSamplerException();
    if (nonPositive.load())
        GetLogstream() << "An environment map contains some non-positive pixels, "
                       << "which might yield unexpected results." << std::endl;
}

float EnvironmentMapSampler::CellPdf(std::uint64_t i, std::uint64_t j) const
{
    const std::uint64_t w = GetWidth();
    const std::uint64_t h = GetHeight();
    const float* column = cumulativeWeights.ColumnBegin(i);
    const float columnTotal = columnTotals[i];
    // A cell of a column without weight is never drawn.
    if (!(columnTotal > 0.0f))
        return 0.0f;
    const float pc = Increment(marginal.data(), i) / marginal[w - 1];
    const float pr = Increment(column, j) / columnTotal;
    const float cellCount = static_cast<float>(w) * static_cast<float>(h);
    return pr * pc / ((19.73921f / cellCount) * std::sin((static_cast<float>(j) + 0.5f) * (kPi / static_cast<float>(h))));
}

float EnvironmentMapSampler::DirectionPdf(const Vector3& d) const
{
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
        return 0.0f;
    const float latitude = std::asin(d.z / Length(d));
    const float longitude = std::atan2(d.x, -d.y);
    if (!std::isfinite(latitude))  // the zero vector
        return 0.0f;
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const std::int32_t column = static_cast<std::int32_t>(w * longitude * 0.15915494f + w * 0.5f);
    const std::int32_t row = static_cast<std::int32_t>(h * -latitude * 0.31830987f + h * 0.5f);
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
    for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t i = FindCell(marginal.data(), marginal.data() + w, sobol.Uniform(total));
        const float* column = cumulativeWeights.ColumnBegin(i);
        const std::uint64_t j = FindCell(column, column + h, sobol.Uniform(columnTotals[i]));
        Sample sample;
        sample.pdf = CellPdf(i, j);
        const float e1 = mersenne.NextFloat();
        const float e2 = mersenne.NextFloat();
        const float phi = (e1 + static_cast<float>(i) - fw * 0.5f) * 2.0f * kPi / fw;
        const float theta = (e2 + static_cast<float>(j) - fh * 0.5f) * kPi / fh;
        sample.direction = {std::sin(phi) * std::cos(theta), -std::cos(phi) * std::cos(theta), -std::sin(theta)};
        sample.colour = colours.At(i, j);
        receiver.Receive(sample);
    }
}

}  // namespace Orvex
