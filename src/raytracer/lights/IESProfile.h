#pragma once
// Photometric profiles from the text of an IES file: the measured intensity of a point light
// by direction, and photon directions drawn in proportion to the emitted power. Only files
// without tilt data and of photometric type 1 are read; any other text gives the uniform
// profile, and the refusal is logged in one line with its reason.
//
// Local space: the file's vertical angle 0 (the nadir) is the -z axis.
#include "foundation/Vector.h"
#include "lights/WeightedDistributionSet.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Orvex {

// The angular rectangle of one grid point of the profile.
struct IESSamplingCell {
    float theta0;
    float theta1;
    float phi0;
    float phi1;

    // Uniform in solid angle within the cell, from two uniform numbers.
    Vector3 Draw(float u1, float u2) const;
};

class IESProfile {
public:
    class SphericalFunction;

    // Never fails on content.
    explicit IESProfile(std::string_view text);

    std::shared_ptr<const SphericalFunction> CreateSphericalFunction() const;

    std::uint32_t lampCount = 0;
    float lumensPerLamp = 0.0f;
    float candelaMultiplier = 0.0f;
    std::uint64_t verticalAngleCount = 0;
    std::uint64_t horizontalAngleCount = 0;
    std::uint16_t photometricType = 0;
    std::uint16_t unitsType = 1; // 1 feet, 2 metres
    // The luminous opening; a negative width marks a circular or spherical one.
    float width = 0.0f;
    float length = 0.0f;
    float height = 0.0f;
    float ballastFactor = 0.0f;
    float inputWatts = 0.0f;
    // Degrees while parsing; radians once prepared, both ascending, with the rows in step.
    std::vector<float> verticalAngles;
    std::vector<float> horizontalAngles;
    // One row per horizontal angle, one value per vertical angle.
    std::vector<std::vector<float>> candela;

private:
    // An empty answer when the text was read; else why it was refused.
    std::string_view Parse(std::string_view text);
    void SetDefault();
    void ExpandSymmetry();
    void ConvertAngles();
    void ScaleCandela();
    void ReverseOrder();
};

class IESProfile::SphericalFunction {
public:
    SphericalFunction(std::vector<float> verticalAngles, std::vector<float> horizontalAngles,
                      std::vector<std::vector<float>> candela);
    SphericalFunction(const SphericalFunction&) = delete;
    SphericalFunction& operator=(const SphericalFunction&) = delete;

    // The interpolated intensity for a local direction.
    float Evaluate(const Vector3& direction) const;
    float Lookup(float theta, float phi) const;
    // A random unit direction in proportion to the emitted power, from the calling worker's
    // Mersenne generator.
    Vector3 SampleDirection() const;
    // The sum of cell solid angle times intensity over the grid.
    float GetTotalWeight() const { return table_.GetTotal(); }
    const WeightedDistributionSet<IESSamplingCell>& GetSamplingTable() const { return table_; }

private:
    void BuildSamplingTable();

    std::vector<float> vertical_;
    std::vector<float> horizontal_;
    std::vector<std::vector<float>> candela_;
    std::vector<IESSamplingCell> cells_;
    WeightedDistributionSet<IESSamplingCell> table_;
};

} // namespace Orvex
