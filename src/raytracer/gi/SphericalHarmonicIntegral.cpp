/*
 * Projects a function over the sphere onto spherical harmonics and integrates such a projection
 * over a fixed grid of cells. A cell's basis integrals are a polar factor times an azimuth factor,
 * worked out once and kept in a shared table. SampleFunction produces the coefficients of a
 * function, and Reconstruct multiplies them with each cell's own to get one value per cell. The
 * table is made on first use, or ahead of time through BuildTables.
 */
#include "gi/SphericalHarmonicIntegral.h"

#include "foundation/SphericalHarmonics.h"
#include "foundation/WorkerGenerators.h"

#include <boost/math/special_functions/legendre.hpp>

#include <cmath>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;

// Legendre values in double precision, handed on as floats.
float P(int l, int m, float x)
{
    // Boost's associated Legendre functions carry a factor (-1)^m; the formulas for m >= 3 below
    // take it out again with Sign.
    return static_cast<float>(boost::math::legendre_p(l, m, static_cast<double>(x)));
}

float Sign(int k) { return k % 2 == 0 ? 1.0f : -1.0f; }

} // namespace

ZonalConeCoefficients::ZonalConeCoefficients(float theta0, float theta1)
{
    const float x0 = std::cos(theta0);
    const float x1 = std::cos(theta1);
    const float s0 = 1.0f - x0 * x0;
    const float s1 = 1.0f - x1 * x1;
    // With x = cos(theta) the polar integral runs from x1 up to x0, so an antiderivative g gives
    // g(x0) - g(x1). For theta from 0 to pi / 2, x0 = 1 and x1 = 0, and the first three entries
    // are 1, 0.5 and pi / 4.
    const auto between = [x0, x1](auto&& g) { return g(x0) - g(x1); };

    Set(0, 0) = x0 - x1;
    Set(1, 0) = (x0 * x0 - x1 * x1) / 2.0f;
    Set(1, 1) = between([](float x) { return x * std::sqrt(1.0f - x * x) + std::asin(x); }) / 2.0f;
    // The order matters: each band reads entries of band l - 2, and within a band order m reads
    // order m - 2.
    for (int l = 2; l < kSHBands; ++l) {
        const auto fl = static_cast<float>(l);
        Set(l, 0) = between([l](float x) { return P(l + 1, 0, x) - P(l - 1, 0, x); }) / (2.0f * fl + 1.0f);

        const float d = (fl - 1.0f) * (fl + 1.0f);
        float z1 = (2.0f * fl - 1.0f) / d * (s0 * P(l - 1, 1, x0) - s1 * P(l - 1, 1, x1));
        // For l = 2 there is no entry (0, 1) to read, and its factor l - 2 would be zero anyway.
        if (l >= 3)
            z1 = (fl - 2.0f) * fl / d * At(l - 2, 1) + z1;
        Set(l, 1) = z1;

        Set(l, 2) = -2.0f * At(l, 0) + between([l, fl](float x) {
                        return (fl + 3.0f) * x * P(l, 0, x) - (fl + 1.0f) * P(l + 1, 0, x);
                    });

        // Starts at 3 because the recurrence divides by m - 2, and stops at l - 2 because the last
        // two orders have closed forms of their own.
        for (int m = 3; m <= l - 2; ++m) {
            const auto fm = static_cast<float>(m);
            const float a = between([l, m, fl, fm](float x) {
                return Sign(m) * (1.0f - x * x) *
                       (P(l - 1, m, x) + (fl + fm - 1.0f) * (fl + fm - 2.0f) * P(l - 1, m - 2, x));
            });
            Set(l, m) = ((fl + fm - 1.0f) * (fl + 2.0f - fm) * fm * At(l, m - 2) + a) / (fm - 2.0f);
        }
        // For smaller l, order l - 1 is 1 or 2 and has been set above.
        if (l >= 4)
            Set(l, l - 1) = Sign(l) * (std::sqrt(s1) * P(l, l, x1) - std::sqrt(s0) * P(l, l, x0)) / (fl + 1.0f);
        if (l >= 3)
            Set(l, l) = (Sign(l) * (x0 * P(l, l, x0) - x1 * P(l, l, x1)) +
                         (2.0f * fl - 3.0f) * (2.0f * fl - 1.0f) * fl * At(l - 2, l - 2)) /
                        (fl + 1.0f);
    }
}

// Integrates cos(m phi) for positive m and sin(|m| phi) for negative m over the interval. From 0
// to pi, m = -1 gives (-1 - 1) / -1 = 2. Order 0 is the plain width, since the other formulas
// would divide by zero.
FourierIntervalCoefficients::FourierIntervalCoefficients(float phi0, float phi1)
{
    for (int m = -8; m <= 8; ++m) {
        const auto fm = static_cast<float>(m);
        float& f = values[static_cast<std::size_t>(m + 8)];
        if (m < 0)
            f = (std::cos(fm * phi1) - std::cos(fm * phi0)) / fm;
        else if (m == 0)
            f = phi1 - phi0;
        else
            f = (std::sin(fm * phi1) - std::sin(fm * phi0)) / fm;
    }
}

float SphericalHarmonicIntegral::ReconstructedInterval::SolidAngle() const
{
    return (std::cos(theta0) - std::cos(theta1)) * (phi1 - phi0);
}

SphericalHarmonicVector SphericalHarmonicIntegral::CellCoefficients(float theta0, float theta1, float phi0,
                                                                    float phi1)
{
    const ZonalConeCoefficients z(theta0, theta1);
    const FourierIntervalCoefficients f(phi0, phi1);
    SphericalHarmonicVector v;
    v.coefficients.fill(1.0f);
    for (int l = 0; l < kSHBands; ++l)
        for (int m = -l; m <= l; ++m)
            v.At(l, m) = z.At(l, std::abs(m)) * f.At(m) * SHNormalisation(l, m);
    return v;
}

const SphericalHarmonicIntegral::CellTable& SphericalHarmonicIntegral::GetCellTable()
{
    // A function-local static is initialised once even if several threads arrive together;
    // afterwards the table is only read.
    static const CellTable table = [] {
        CellTable t;
        t.cells.reserve(static_cast<std::size_t>(t.polarDivisions * t.azimuthDivisions));
        for (int i = 0; i < t.polarDivisions; ++i)
            for (int b = 0; b < t.azimuthDivisions; ++b) {
                // Steps are 22.5 degrees in theta and 11.25 in phi, with the polar band outermost:
                // i = 4, b = 8 covers theta 90 to 112.5 and phi 90 to 101.25.
                // ProbedSkyVisibility::Pdf counts on this kind of order when it computes a cell
                // index.
                const float theta0 = static_cast<float>(i) * 0.125f * kPi;
                const float theta1 = static_cast<float>(i + 1) * 0.125f * kPi;
                const float phi0 = static_cast<float>(b) * 0.03125f * 2.0f * kPi;
                const float phi1 = static_cast<float>(b + 1) * 0.03125f * 2.0f * kPi;
                t.cells.push_back({theta0, theta1, phi0, phi1, CellCoefficients(theta0, theta1, phi0, phi1)});
            }
        return t;
    }();
    return table;
}

void SphericalHarmonicIntegral::BuildTables() { GetCellTable(); }

void SphericalHarmonicIntegral::AccumulateSample(float theta, float phi, SphericalHarmonicVector& vector,
                                                 float value)
{
    for (int l = 0; l < kSHBands; ++l)
        for (int m = -l; m <= l; ++m)
            vector.At(l, m) += SHBasis(l, m, theta, phi, SHWithLegendre | SHWithAzimuth) * value;
}

SphericalHarmonicVector SphericalHarmonicIntegral::SampleFunction(Function function)
{
    SphericalHarmonicVector result;
    RandomGeneratorMersenne& random = GetWorkerMersenne();
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            const float u1 = random.NextFloat();
            const float u2 = random.NextFloat();
            const float phi = (u1 + static_cast<float>(i)) * (2.0f * kPi) * 0.03125f;
            // Makes the 32 x 32 jittered samples uniform over the sphere, since cos(theta) = 1 -
            // 2u for u in [0, 1]; u = 0.5 lands on the equator.
            const float theta = 2.0f * std::acos(std::sqrt(1.0f - (u2 + static_cast<float>(j)) * 0.03125f));
            AccumulateSample(theta, phi, result, function(theta, phi));
        }
    // The factor equals 4 pi / 1024, the sphere's area shared among the samples.
    for (float& c : result.coefficients)
        c *= 0.012271847f;
    function.clear();
    return result;
}

float SphericalHarmonicIntegral::IntegrateCell(const Cell& cell, const SphericalHarmonicVector& function)
{
    float sum = 0.0f;
    for (int l = 0; l < cell.coefficients.bands; ++l)
        for (int m = -l; m <= l; ++m)
            sum += cell.coefficients.At(l, m) * function.At(l, m);
    // A series cut off after a few bands can dip below zero, and a negative value would become a
    // negative share where cells serve as sampling weights.
    return sum < 0.0f ? 0.0f : sum;
}

std::shared_ptr<const SphericalHarmonicIntegral::Intervals>
SphericalHarmonicIntegral::Reconstruct(const SphericalHarmonicVector& function)
{
    auto intervals = std::make_shared<Intervals>();
    const CellTable& table = GetCellTable();
    intervals->reserve(table.cells.size());
    // Keeps the table's order, so a cell's position still tells its band and sector.
    for (const Cell& cell : table.cells)
        intervals->push_back({cell.theta0, cell.theta1, cell.phi0, cell.phi1, IntegrateCell(cell, function)});
    return intervals;
}

} // namespace Orvex
