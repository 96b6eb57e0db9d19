#include "foundation/MaterialCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Orvex;

// Expected values are the formulas in double precision with an exact square root; the
// tolerance covers FastSqrt's estimate error.
constexpr float kTolerance = 2e-3f;

TEST(SurfaceEnergy, TwoLobeCurves)
{
    EXPECT_NEAR(SurfaceEnergy::Evaluate(0.3f, 0.6f, 0.8f, 0.6f, 2, 3, 1.5f, 0.5f, 0.7f), 0.6554138f, kTolerance);
    EXPECT_NEAR(SurfaceEnergy::Transmission(0.3f, 0.6f, 0.8f, 0.6f, 2, 3, 1.5f, 0.5f, 0.7f), 0.5668557f, kTolerance);
    // Full albedo on both lobes leaves just the weight.
    EXPECT_NEAR(SurfaceEnergy::Evaluate(1, 1, 0.8f, 0.6f, 2, 3, 1.5f, 0.5f, 0.7f), 0.7f, 1e-6f);
}

TEST(SurfaceEnergy, NegligibleWeightShortCuts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float w : {0.0f, 9e-6f, -1.0f, nan})
        EXPECT_EQ(SurfaceEnergy::Evaluate(0.5f, 0.5f, 1, 1, 1, 1, 1, 1, w), 0.0f) << w;
    for (const float w : {0.0f, 9e-6f, -1.0f})
        EXPECT_EQ(SurfaceEnergy::Transmission(0.5f, 0.5f, 1, 1, 1, 1, 1, 1, w), 1.0f) << w;
    EXPECT_EQ(SurfaceEnergy::EvaluateSingle(0.5f, 0.5f, 1, 9e-6f), 0.0f);
    EXPECT_EQ(SurfaceEnergy::EvaluateSingle(0.5f, 0.5f, 1, nan), 0.0f);
    EXPECT_EQ(SurfaceEnergy::TransmissionSingle(0.5f, 0.5f, 1, 9e-6f), 1.0f);
}

TEST(SurfaceEnergy, SingleLobeCurves)
{
    EXPECT_NEAR(SurfaceEnergy::EvaluateSingle(0.4f, 0.7f, 3, 0.5f), 0.4977686f, 1e-5f);
    EXPECT_NEAR(SurfaceEnergy::TransmissionSingle(0.4f, 0.7f, 3, 0.5f), 0.9526490f, 1e-5f);
    // A negative second albedo counts as 0.
    EXPECT_EQ(SurfaceEnergy::TransmissionSingle(0.4f, -0.2f, 3, 0.5f), 0.0f);
}

TEST(SurfaceEnergy, Record)
{
    const SurfaceEnergy record(0.25f, 4.0f, 0.8f);
    EXPECT_EQ(record.weight, 0.8f);
    EXPECT_FLOAT_EQ(record.exponent, 5.0f);
    EXPECT_FLOAT_EQ(record.k1, 0.7626953f);
    EXPECT_FLOAT_EQ(record.k2, 0.8998871f);
    EXPECT_NEAR(record.EvaluateCurve(0.5f), 0.7574154f, 1e-5f);
    EXPECT_FLOAT_EQ(record.Falloff(0.5f), 0.775f);

    const SurfaceEnergy clampedAlbedo(-1.0f, 4.0f, 0.8f);
    EXPECT_EQ(clampedAlbedo.k1, 0.0f);
    EXPECT_EQ(clampedAlbedo.k2, 0.0f);
}

TEST(FresnelDielectric, Reflectance)
{
    struct Case {
        float cosIncident, ni, nt, expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.5f, 0.04f},
        {0.5f, 1.0f, 1.5f, 0.0891867f},
        {0.9f, 1.5f, 1.0f, 0.0463326f},
        // Total internal reflection from the denser side.
        {0.1f, 1.5f, 1.0f, 1.0f},
        // No boundary.
        {1.0f, 1.5f, 1.5f, 0.0f},
        {0.3f, 1.5f, 1.5f + 1e-7f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FresnelDielectric(c.cosIncident, c.ni, c.nt), c.expected, kTolerance)
            << c.cosIncident << " " << c.ni << " " << c.nt;
}

TEST(SmithMaskingGGX, Masking)
{
    const float s = std::sqrt(0.5f);
    const Vector3 n{0, 0, 1};
    EXPECT_NEAR(SmithMaskingGGX({s, 0, s}, n, n, 0.5f), 0.9442719f, kTolerance);
    // Looking straight down nothing is masked.
    EXPECT_NEAR(SmithMaskingGGX(n, n, n, 0.8f), 1.0f, kTolerance);
    // A micro-facet facing away from the viewer is invisible.
    EXPECT_EQ(SmithMaskingGGX({s, 0, s}, {-1, 0, 0}, n, 0.5f), 0.0f);
    // Rougher surfaces mask more.
    EXPECT_LT(SmithMaskingGGX({s, 0, s}, n, n, 0.9f), SmithMaskingGGX({s, 0, s}, n, n, 0.2f));
}

} // namespace
