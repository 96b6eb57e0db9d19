// The sky light's visibility sampling through the probing sampler: every drawn direction's
// density is what Pdf answers for it, open or fully covered.
#include "materials/MaterialWorld.h"

#include "gi/ProbedSkyVisibility.h"

#include <cmath>
#include <stdexcept>

namespace gt {
namespace {

using namespace mt;

struct Draws final : SkyVisibilitySampler::SampleReceiver {
    void Receive(const Vector3& direction, float pdf) override { samples.push_back({direction, pdf}); }
    std::vector<std::pair<Vector3, float>> samples;
};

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
            EXPECT_NEAR(sampler->Pdf(direction), pdf, 1e-3f * pdf);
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
        // Uniform over cells: 1 / (256 x the cell's solid angle), cells of pi/8 by 2 pi/32.
        const float theta = std::acos(direction.z);
        const auto band = static_cast<int>(theta / (3.1415927f / 8.0f));
        const float solidAngle = (std::cos(band * 3.1415927f / 8.0f) - std::cos((band + 1) * 3.1415927f / 8.0f)) *
                                 (2.0f * 3.1415927f / 32.0f);
        EXPECT_NEAR(pdf, 1.0f / (256.0f * solidAngle), 1e-3f * pdf);
    }
}

TEST_F(ProbedSkyVisibilityTest, NeedsTheRayThatReachedThePoint)
{
    EXPECT_THROW(MakeProbedSkyVisibility(context, {0, 0, 1}), std::logic_error);
}

} // namespace
} // namespace gt
