#include "foundation/ImagePlaneGenerators.h"

#include "foundation/RandomNumberGenerator.h"
#include "foundation/SeedOption.h"
#include "foundation/WorkerGenerators.h"

#include <algorithm>

namespace Orvex::ImagePlaneDetail {

Cell DrawCell(int columns, int rows)
{
    RandomGeneratorSobol<2>& sobol = GetImagePlaneSobol();
    float u;
    float v;
    do {
        u = sobol.NextFloat();
        v = sobol.NextFloat();
    } while (u >= 1.0f || v >= 1.0f);
    const int x = std::clamp(static_cast<int>(static_cast<float>(columns) * u), 0, columns - 1);
    const int y = std::clamp(static_cast<int>((1.0f - v) * static_cast<float>(rows)), 0, rows - 1);
    return {static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)};
}

void ReseedImagePlaneSobol()
{
    const std::uint32_t clock = ClockSeed();
    RandomGeneratorSobol<2>& sobol = GetImagePlaneSobol();
    sobol.Seed(GetSeedOption().value_or(clock));
}

}  // namespace Orvex::ImagePlaneDetail
