// The sky light's visibility sampling through the probing sampler: every drawn direction's
// density is what Pdf answers for it, open or fully covered.
#include "materials/MaterialWorld.h"

#include "foundation/NearbyDirections.h"
#include "gi/ProbedSkyVisibility.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace gt {
namespace {

using namespace mt;

struct Draws final : SkyVisibilitySampler::SampleReceiver {
    void Receive(const Vector3& direction, float pdf) override { samples.push_back({direction, pdf}); }
    std::vector<std::pair<Vector3, float>> samples;
};

constexpr float kPi = 3.1415927f;

// The probe's cells: pi/8 in polar angle by 2 pi/32 in azimuth.
float CellSolidAngle(float theta)
{
    const int band = std::clamp(static_cast<int>(theta / (kPi / 8.0f)), 0, 7);
    return (std::cos(static_cast<float>(band) * kPi / 8.0f) - std::cos(static_cast<float>(band + 1) * kPi / 8.0f)) *
           (2.0f * kPi / 32.0f);
}

float PolarAngle(const Vector3& d) { return std::acos(std::clamp(d.z, -1.0f, 1.0f)); }

// Whether a drawn density is the one Pdf answers at the direction or a hair from it. A cell's
// probability is the difference of two cumulative floats of up to 1, so it holds only to a
// few units in the last place of 1: that matters in the cells the sky barely reaches.
bool MatchesPdf(const SkyVisibilitySampler& sampler, const Vector3& direction, float pdf)
{
    return ::test::HoldsAround(direction, [&](const Vector3& d) {
        const float allowed = 1e-3f * pdf + 2.0f * FLT_EPSILON / CellSolidAngle(PolarAngle(d));
        return std::fabs(sampler.Pdf(d) - pdf) <= allowed;
    });
}

class ProbedSkyVisibilityTest : public MaterialWorld {
protected:
    ProbedSkyVisibilityTest()
    {
        AddMatte(100, C(1, 1, 1));
        AddMesh(10, Quad(1.0f, 0.0f), 100);
    }

    // Draws at the floor point under (0.2, 0.1), where an eye ray from above arrives.
    Draws DrawAtFloor(std::uint32_t n)
    {
        EyeRay ray({0.2f, 0.1f, 1.0f}, {0, 0, -1}, {});
        EXPECT_TRUE(GetGlobalScene().Intersect(ray));
        const ScopedCurrentRay current(context, &ray);
        const std::unique_ptr<SkyVisibilitySampler> sampler = MakeProbedSkyVisibility(context, {0, 0, 1});
        Draws draws;
        sampler->GenerateSamples(n, draws);
        for (const auto& [direction, pdf] : draws.samples)
            EXPECT_TRUE(MatchesPdf(*sampler, direction, pdf))
                << "drawn " << pdf << ", Pdf answers " << sampler->Pdf(direction);
        return draws;
    }
};

TEST_F(ProbedSkyVisibilityTest, AnOpenSkyIsDrawnAboveTheSurfaceWithTheDensityPdfAnswers)
{
    const Draws draws = DrawAtFloor(200);
    ASSERT_EQ(draws.samples.size(), 200u);
    int above = 0;
    for (const auto& [direction, pdf] : draws.samples) {
        EXPECT_NEAR(Length(direction), 1.0f, 1e-5f);
        EXPECT_GT(pdf, 0.0f);
        above += direction.z > 0.0f ? 1 : 0;
    }
    // The projection rings a little below the horizon; most draws lie above it.
    EXPECT_GT(above, 180);
}

TEST_F(ProbedSkyVisibilityTest, ACoveredPointDrawsEveryCellAlike)
{
    // A ceiling just above, facing down.
    MeshSpec ceiling = Quad(100.0f, 0.001f);
    ceiling.faces = {{0, 2, 1}, {0, 3, 2}};
    AddMesh(11, ceiling, 100);
    const Draws draws = DrawAtFloor(64);
    for (const auto& [direction, pdf] : draws.samples) {
        // Uniform over the 256 cells.
        const bool uniform = ::test::HoldsAround(direction, [&](const Vector3& d) {
            return std::fabs(pdf - 1.0f / (256.0f * CellSolidAngle(PolarAngle(d)))) <= 1e-3f * pdf;
        });
        EXPECT_TRUE(uniform) << "drawn " << pdf << " at polar angle " << PolarAngle(direction);
    }
}

TEST_F(ProbedSkyVisibilityTest, NeedsTheRayThatReachedThePoint)
{
    EXPECT_THROW(MakeProbedSkyVisibility(context, {0, 0, 1}), std::logic_error);
}

} // namespace
} // namespace gt
