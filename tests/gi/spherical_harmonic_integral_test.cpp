/*
 * Checks the projection of a function on the sphere onto spherical harmonics, and the way back to
 * one integral per cell of a grid with 8 polar bands and 32 azimuth sectors. Sampling yields a
 * coefficient vector, and reconstruction turns that vector into 256 cell values. The first tests
 * follow this round trip for constant, zero and partly negative functions. The later ones check
 * the table of cell coefficients, first by its sum over the sphere and then against numerical
 * quadrature.
 */
#include "gi/SphericalHarmonicIntegral.h"

#include "foundation/SphericalHarmonics.h"
#include "foundation/WorkerGenerators.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Orvex::SphericalHarmonicIntegral;
using Orvex::SphericalHarmonicVector;

constexpr float kPi = 3.1415927f;

TEST(SphericalHarmonicIntegral, ConstantOneGivesTheSolidAngleOfEveryCell)
{
    // The function is sampled with jittered random points: a fixed seed makes the run repeat.
    Orvex::ReseedWorkerGenerators(5489u);
    const SphericalHarmonicVector v = SphericalHarmonicIntegral::SampleFunction([](float, float) { return 1.0f; });
    // The first basis function is the constant 1 / (2 sqrt(pi)); over the 4 pi of the sphere it
    // integrates to 2 sqrt(pi).
    EXPECT_NEAR(v.At(0, 0), 2.0f * std::sqrt(kPi), 1e-4f); // 3.5449
    const auto intervals = SphericalHarmonicIntegral::Reconstruct(v);
    ASSERT_EQ(intervals->size(), 256u);
    for (const auto& cell : *intervals) {
        // The fixed 0.005 matters at the poles, where a cell covers only about 0.015 steradians
        // and a purely relative limit would be very tight.
        EXPECT_NEAR(cell.value, cell.SolidAngle(), 0.1f * cell.SolidAngle() + 0.005f);
        EXPECT_LT(cell.theta0, cell.theta1);
        EXPECT_LT(cell.phi0, cell.phi1);
    }
    // Cells are stored band by band: 33 = 1 x 32 + 1 is band 1, sector 1.
    EXPECT_FLOAT_EQ((*intervals)[33].theta0, 1.0f * 0.125f * kPi);
    EXPECT_FLOAT_EQ((*intervals)[33].phi0, 1.0f * 0.03125f * 2.0f * kPi);
}

TEST(SphericalHarmonicIntegral, ZeroAndNegativeFunctionsGiveNoNegativeCell)
{
    const SphericalHarmonicVector zero = SphericalHarmonicIntegral::SampleFunction([](float, float) { return 0.0f; });
    for (const float c : zero.coefficients)
        EXPECT_EQ(c, 0.0f);
    // This function falls as low as -1.3, so some cells would integrate to less than zero;
    // reconstruction has to report them as 0 or more.
    const SphericalHarmonicVector wavy =
        SphericalHarmonicIntegral::SampleFunction([](float theta, float phi) { return std::cos(3.0f * theta) * std::sin(phi) - 0.3f; });
    for (const auto& vectorOf : {zero, wavy}) {
        const auto intervals = SphericalHarmonicIntegral::Reconstruct(vectorOf);
        for (const auto& cell : *intervals)
            EXPECT_GE(cell.value, 0.0f);
    }
}

TEST(SphericalHarmonicIntegral, EmptyFunctionThrows)
{
    // The braces make an empty boost function, which throws when called.
    EXPECT_THROW(SphericalHarmonicIntegral::SampleFunction({}), boost::bad_function_call);
}

TEST(SphericalHarmonicIntegral, CellsTileTheSphere)
{
    // Summed over all cells, each coefficient becomes an integral over the whole sphere. Only the
    // constant basis function survives that; the others cancel to 0.
    SphericalHarmonicVector sum;
    for (const auto& cell : SphericalHarmonicIntegral::GetCellTable().cells)
        for (int i = 0; i < 64; ++i)
            sum.coefficients[static_cast<std::size_t>(i)] += cell.coefficients.coefficients[static_cast<std::size_t>(i)];
    EXPECT_NEAR(sum.At(0, 0), 2.0f * std::sqrt(kPi), 1e-4f);
    for (int l = 1; l < 8; ++l)
        for (int m = -l; m <= l; ++m)
            EXPECT_NEAR(sum.At(l, m), 0.0f, 2e-4f) << l << " " << m;
}

// Midpoint quadrature of Y(l, m) sin(theta) over a cell.
float NumericalCellIntegral(const SphericalHarmonicIntegral::Cell& cell, int l, int m)
{
    constexpr int steps = 24;
    double sum = 0.0;
    const double dt = (cell.theta1 - cell.theta0) / steps, dp = (cell.phi1 - cell.phi0) / steps;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            // Samples the middle of each of the 24 x 24 patches; sin(theta) turns the angular
            // patch into area on the sphere.
            const double theta = cell.theta0 + (i + 0.5) * dt, phi = cell.phi0 + (j + 0.5) * dp;
            sum += Orvex::SHBasis(l, m, static_cast<float>(theta), static_cast<float>(phi),
                                  Orvex::SHWithLegendre | Orvex::SHWithAzimuth) *
                   std::sin(theta) * dt * dp;
        }
    return static_cast<float>(sum);
}

TEST(SphericalHarmonicIntegral, CellCoefficientsMatchNumericalIntegration)
{
    const auto& cells = SphericalHarmonicIntegral::GetCellTable().cells;
    // A step of 33 moves one band and one sector at a time: 0, 33, 66, up to 231 = 7 x 32 + 7.
    for (std::size_t c = 0; c < cells.size(); c += 33) // every polar band, several sectors
        for (int l = 0; l < 8; ++l)
            for (int m = -l; m <= l; ++m)
                EXPECT_NEAR(cells[c].coefficients.At(l, m), NumericalCellIntegral(cells[c], l, m), 2e-4f)
                    << c << " " << l << " " << m;
}

TEST(SphericalHarmonicIntegral, FactorTables)
{
    // 0.0761205 is 1 - cos(pi / 8), the integral of sin(theta) over the first band, with no
    // normalising factor.
    EXPECT_NEAR(Orvex::ZonalConeCoefficients(0.0f, kPi / 8.0f).At(0, 0), 0.0761205f, 1e-6f);
    EXPECT_NEAR(Orvex::FourierIntervalCoefficients(0.0f, 2.0f * kPi / 32.0f).At(0), 2.0f * kPi / 32.0f, 1e-7f);
}

} // namespace
