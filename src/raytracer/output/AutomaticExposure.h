#pragma once
// Automatic exposure: the scene's log-average brightness, measured on a fixed 64 x 64 grid of
// primary samples, turned into the exposure that brings it to the display's middle grey.
#include "foundation/Colour.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Orvex {

// Sums of log(brightness + 0.00001), brightness being the largest of r, g and b; a colour
// whose brightness is not finite is left out, count included.
struct BrightnessAverage {
    std::uint32_t allCount = 0;
    std::uint32_t foregroundCount = 0;
    float allSum = 0.0f;
    float foregroundSum = 0.0f;

    void AddAll(const Colour& c);
    void AddForeground(const Colour& c);
    BrightnessAverage& operator+=(const BrightnessAverage& other);
    // 0 without samples.
    float AllMean() const;
    std::optional<float> ForegroundMean() const;
};

struct ExposureResult {
    float allBrightness = 1.0f;
    std::optional<float> foregroundBrightness;
};

// One record per worker.
using BrightnessCache = std::vector<BrightnessAverage>;

// Traces the band's two rows of the grid in 2 x 2 packets into the calling worker's record;
// stops when the skip-wait flag is set.
void AutomaticExposureBand(std::uint64_t band, BrightnessCache& cache, int columns = 64, float step = 1.0f / 65.0f);
// The whole grid on the worker team, with "Calculating automatic exposure..." log lines.
ExposureResult ComputeAutomaticExposure();
// f = log(b / e) with e = middle grey ^ display gamma and b the foreground brightness (else the
// all-samples one a); with exposure affecting the background f moves toward log(a / e) by at
// most 0.8.
float ExposureValueFrom(const ExposureResult& result, float middleGrey, float displayGamma, bool affectsBackground);
// None when the render is being abandoned (skip-wait).
std::optional<float> AutomaticExposureValue();

} // namespace Orvex
