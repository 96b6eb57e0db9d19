#pragma once
// A colour map read as a latitude-longitude sphere of directions, turned into a discrete
// distribution so that sky samples and photons go where the environment is bright.
// Immutable after construction and shared between the sky light and whoever draws from it.
#include "foundation/Colour.h"
#include "foundation/Grid.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Orvex {

class ColourMap2D;

class EnvironmentMapSamplerException : public std::logic_error {
public:
    EnvironmentMapSamplerException() : std::logic_error("Could not construct importance sampling distribution") {}
};

class EnvironmentMapSampler {
public:
    using ColumnOrderLayout = Orvex::ColumnOrderLayout;

    // Per-column running sums of the cell weights; each column one sorted float run.
    class ColumnIterableFloatMap : public Grid<float, ColumnOrderLayout> {
    public:
        const float* ColumnBegin(std::uint64_t i) const { return Data() + i * GetHeight(); }
        const float* ColumnEnd(std::uint64_t i) const { return ColumnBegin(i) + GetHeight(); }
    };

    struct Sample {
        Colour colour;
        Vector3 direction;
        float pdf;
    };

    class SampleReceiver {
    public:
        virtual void Receive(const Sample& sample) = 0;

    protected:
        ~SampleReceiver() = default;
    };

    // Throws EnvironmentMapSamplerException when no cell carries positive weight.
    explicit EnvironmentMapSampler(const ColourMap2D& map);

    // n directions from the calling worker's generators, one Receive each, in drawing order.
    void GenerateSamples(std::uint64_t n, SampleReceiver& receiver) const;
    // Per steradian, of the cell that holds d (d need not be unit length); 0 for a
    // direction that is not finite.
    float DirectionPdf(const Vector3& d) const;
    float CellPdf(std::uint64_t i, std::uint64_t j) const;

    std::uint64_t GetWidth() const { return cumulativeWeights.GetWidth(); }
    std::uint64_t GetHeight() const { return cumulativeWeights.GetHeight(); }

private:
    std::vector<float> marginal;
    ColumnIterableFloatMap cumulativeWeights;
    Grid<Colour, ColumnOrderLayout> colours;
    // The last entry of each column, side by side: a draw reads it before it searches.
    std::vector<float> columnTotals;
    // What CellPdf divides by for each row: the solid angle of one of its cells.
    std::vector<float> rowSolidAngles;
    // Coarse indexes over the marginal and over each column (rowGuideBuckets + 1 entries
    // each), so that a draw searches a few entries of one cache line, not the whole run.
    std::vector<std::uint16_t> marginalGuide;
    std::vector<std::uint16_t> rowGuides;
    std::uint32_t marginalGuideBuckets = 1;
    std::uint32_t rowGuideBuckets = 1;
    // Buckets per unit of weight, of the marginal and of each column.
    float marginalGuideScale = 0.0f;
    std::vector<float> rowGuideScales;
};

}  // namespace Orvex
