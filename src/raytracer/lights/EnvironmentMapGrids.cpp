/*
 * Reads map cells, weighs latitude rows and indexes running sums for the environment sampler.
 */
#include "lights/EnvironmentMapGrids.h"

#include "foundation/ShadingContext.h"
#include "maps/ColourMap2D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvex {

ColourMap2DSATHelper::ColourMap2DSATHelper(const ColourMap2D& map_)
    : map(map_), width(std::min(map_.GetWidth(), kMaxCells)), height(std::min(map_.GetHeight(), kMaxCells))
{
}

void ColourMap2DSATHelper::Evaluate(Colour& colour, std::uint64_t i, std::uint64_t j) const
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    TextureCoordinate coordinate;
    // The half steps hit the cell's centre, and v runs against the rows: of 4 rows, row 0 reads v
    // = 0.875.
    coordinate.u = (static_cast<float>(i) + 0.5f) / w;
    coordinate.v = 1.0f - (static_cast<float>(j) + 0.5f) / h;
    coordinate.footprintU = 1.0f / w;
    coordinate.footprintV = 1.0f / h;
    colour = map.GetColour(SimpleShadingContext(coordinate));
}

float LatitudeBandWeight(std::uint64_t a, std::uint64_t b)
{
    const double t0 = static_cast<double>(a) / static_cast<double>(b) * std::numbers::pi - std::numbers::pi / 2;
    const double t1 = static_cast<double>(a + 1) / static_cast<double>(b) * std::numbers::pi - std::numbers::pi / 2;
    // The integral of the cosine over the row, divided by its height: row 0 of 2 gives 0.637.
    return static_cast<float>((std::sin(t1) - std::sin(t0)) / (t1 - t0));
}

void BuildRunGuide(const float* run, std::uint64_t count, float total, std::uint16_t* guide, std::uint32_t buckets)
{
    const float step = total / static_cast<float>(buckets);
    std::uint64_t j = 0;
    // Draws only grow with k, so j never steps back and one pass fills the guide. The run {1, 1,
    // 4} with total 4 and 2 buckets gives 0, 2, 2.
    for (std::uint32_t k = 0; k <= buckets; ++k) {
        const float draw = static_cast<float>(k) * step;
        while (j + 1 < count && !(run[j] > draw))
            ++j;
        guide[k] = static_cast<std::uint16_t>(j);
    }
}

}  // namespace Orvex
