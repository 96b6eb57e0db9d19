/*
 * Tests the real spherical harmonic basis in three ways: against closed formulas for low degrees,
 * factor by factor through the flags, and by numerical integration of products over the sphere.
 * SHBasis multiplies a normalisation by a Legendre and an azimuth factor, each of which a flag
 * switches on.
 */
#include "foundation/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Orvex;

constexpr int kBoth = SHWithLegendre | SHWithAzimuth;

TEST(SHBasis, MatchesTheClosedFormsOfTheLowDegrees)
{
    // theta is the polar angle and phi the azimuth. The formulas for m = 1 and m = -1 carry a plus
    // sign, so a basis with alternating signs for odd m would fail here.
    struct Case {
        int l, m;
        double (*expected)(double theta, double phi);
    };
    const Case cases[] = {
        {0, 0, [](double, double) { return 0.28209479; }},
        {1, -1, [](double t, double p) { return 0.48860251 * std::sin(t) * std::sin(p); }},
        {1, 0, [](double t, double) { return 0.48860251 * std::cos(t); }},
        {1, 1, [](double t, double p) { return 0.48860251 * std::sin(t) * std::cos(p); }},
        {2, -1, [](double t, double p) { return 1.09254843 * std::sin(t) * std::cos(t) * std::sin(p); }},
        {2, 0, [](double t, double) { return 0.31539157 * (3 * std::cos(t) * std::cos(t) - 1); }},
        {2, 2, [](double t, double p) { return 0.54627422 * std::sin(t) * std::sin(t) * std::cos(2 * p); }},
    };
    for (const auto& c : cases)
        for (const float theta : {0.1f, 0.7f, 1.5f, 2.9f})
            for (const float phi : {0.0f, 1.1f, 4.0f})
                EXPECT_NEAR(SHBasis(c.l, c.m, theta, phi, kBoth), c.expected(theta, phi), 1e-5)
                    << "l=" << c.l << " m=" << c.m << " theta=" << theta << " phi=" << phi;
}

TEST(SHBasis, FlagsSelectTheFactors)
{
    const float theta = 0.8f, phi = 2.0f;
    const float n = SHNormalisation(2, -1);
    // With no flag set only the normalisation remains.
    EXPECT_FLOAT_EQ(SHBasis(2, -1, theta, phi, 0), n);
    EXPECT_FLOAT_EQ(SHBasis(2, -1, theta, phi, SHWithLegendre), n * SHLegendre(2, -1, theta));
    EXPECT_FLOAT_EQ(SHBasis(2, -1, theta, phi, SHWithAzimuth), n * SHAzimuth(-1, phi));
    // A negative m selects the sine and a positive one the cosine, both of |m| * phi; m = 0 gives
    // the constant 1.
    EXPECT_FLOAT_EQ(SHAzimuth(-3, phi), std::sin(3 * phi));
    EXPECT_FLOAT_EQ(SHAzimuth(3, phi), std::cos(3 * phi));
    EXPECT_EQ(SHAzimuth(0, phi), 1.0f);
}

// The basis up to degree 7 (what the sky-visibility integration uses) is orthonormal.
TEST(SHBasis, IsOrthonormalUpToDegreeSeven)
{
    // Degrees 0 to 7 have 2l + 1 functions each, 64 in total.
    constexpr int kDegrees = 8;
    constexpr int rows = 64, columns = 128;
    const double pi = 3.14159265358979;
    const double cell = (pi / rows) * (2 * pi / columns);

    std::vector<std::vector<double>> values;
    for (int l = 0; l < kDegrees; ++l)
        for (int m = -l; m <= l; ++m) {
            std::vector<double> samples;
            samples.reserve(rows * columns);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < columns; ++j) {
                    // Cell midpoints keep the samples off the poles.
                    const double theta = (i + 0.5) * pi / rows, phi = (j + 0.5) * 2 * pi / columns;
                    // Each function carries the square root of the area weight, so the product of
                    // two carries the full sin(theta) * cell and a plain dot product approximates
                    // the integral.
                    samples.push_back(SHBasis(l, m, static_cast<float>(theta), static_cast<float>(phi), kBoth) *
                                      std::sqrt(std::sin(theta) * cell));
                }
            values.push_back(std::move(samples));
        }

    for (std::size_t a = 0; a < values.size(); ++a)
        for (std::size_t b = a; b < values.size(); ++b) {
            double dot = 0;
            for (std::size_t k = 0; k < values[a].size(); ++k)
                dot += values[a][k] * values[b][k];
            // The tolerance leaves room for the error of a finite grid.
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 2e-3) << a << " " << b;
        }
}

} // namespace
