#pragma once
// Integrals of a point-evaluated function on the sphere over a fixed grid of 8 x 32 cells:
// the function is projected onto eight bands of real spherical harmonics by stratified
// sampling, and the expansion is integrated over each cell exactly as a dot product with the
// cell's own coefficients, which are computed once.
//
// Angles: theta from +z (0 to pi), phi the azimuth; (theta, phi) is the direction
// (cos phi sin theta, sin phi sin theta, cos theta).
#include <boost/function.hpp>

#include <array>
#include <memory>
#include <vector>

namespace Orvex {

inline constexpr int kSHBands = 8;

// Coefficient (l, m) at index l(l + 1) + m.
struct SphericalHarmonicVector {
    int bands = kSHBands;
    std::array<float, kSHBands * kSHBands> coefficients{};

    float& At(int l, int m) { return coefficients[static_cast<std::size_t>(l * (l + 1) + m)]; }
    float At(int l, int m) const { return coefficients[static_cast<std::size_t>(l * (l + 1) + m)]; }
};

// Integrals of (-1)^m P(l, m)(x) for x from cos theta1 to cos theta0, 0 <= m <= l < 8.
struct ZonalConeCoefficients {
    ZonalConeCoefficients(float theta0, float theta1);

    float At(int l, int m) const { return values[static_cast<std::size_t>(l * (l + 1) / 2 + m)]; }

    int bands = kSHBands;
    std::array<float, 36> values{};

private:
    float& Set(int l, int m) { return values[static_cast<std::size_t>(l * (l + 1) / 2 + m)]; }
};

// Integrals of the azimuth factor of order m, -8 <= m <= 8, over [phi0, phi1].
struct FourierIntervalCoefficients {
    FourierIntervalCoefficients(float phi0, float phi1);

    float At(int m) const { return values[static_cast<std::size_t>(m + 8)]; }

    int order = kSHBands;
    std::array<float, 19> values{};
};

class SphericalHarmonicIntegral {
public:
    struct Cell {
        float theta0, theta1, phi0, phi1;
        SphericalHarmonicVector coefficients; // of the cell's indicator function
    };

    struct CellTable {
        int bands = kSHBands;
        int polarDivisions = 8;
        int azimuthDivisions = 32;
        std::vector<Cell> cells; // band by band: index polar x 32 + azimuth
    };

    struct ReconstructedInterval {
        float theta0, theta1, phi0, phi1;
        float value; // estimated integral over the cell, never negative

        float SolidAngle() const;
    };

    using Function = boost::function<float(float theta, float phi)>;
    using Intervals = std::vector<ReconstructedInterval>;

    // Builds the process-wide table; later calls (and GetCellTable) find it built.
    static void BuildTables();
    static const CellTable& GetCellTable();

    // 32 x 32 stratified samples over the sphere with the calling worker's generator. The
    // function object is cleared afterwards; an empty one throws boost::bad_function_call.
    static SphericalHarmonicVector SampleFunction(Function function);
    // One interval per cell, in table order.
    static std::shared_ptr<const Intervals> Reconstruct(const SphericalHarmonicVector& function);
    static float IntegrateCell(const Cell& cell, const SphericalHarmonicVector& function);
    static void AccumulateSample(float theta, float phi, SphericalHarmonicVector& vector, float value);
    // The exact integral of every basis function over the cell.
    static SphericalHarmonicVector CellCoefficients(float theta0, float theta1, float phi0, float phi1);
};

} // namespace Orvex
