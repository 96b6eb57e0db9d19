#pragma once
// The display colour of one pixel from its samples, with the user's adjustments: tone
// mapping (background samples only when exposure affects the background), saturation,
// contrast, background fill of partly transparent foreground samples, white balance.
#include "foundation/Colour.h"

#include <cstdint>

namespace Orvex {

class PixelSample;
class ToneMapper;

// (0, 0, 0, 0) for a pixel without samples. The clamped form (unclamped false) clamps each
// sample to [0, 1] before adjusting it; both forms clamp the result.
Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped);
// The same with the tone mapper given (null: none), for passes over many pixels.
Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped, const ToneMapper* toneMapper);

// What adjusting a sample reads of the settings, read once for a pass over many pixels.
struct SampleAdjustments {
    SampleAdjustments(int element, const ToneMapper* toneMapper);

    int element;
    const ToneMapper* toneMapper;
    // Whether the element's colours go through a mapper that changes them.
    bool maps;
    bool affectsBackground;
    float saturation;
    float contrast;
    Colour whiteBalance;
};

// One form's running sums of a pixel's adjusted sample colours.
struct AdjustedColourSum {
    Colour sum{0.0f, 0.0f, 0.0f, 0.0f};
    float missing = 0.0f;
};

// Both forms' sums over the first `count` samples of a pixel's list, in list order, so that
// adding the later samples gives exactly the sums a full average forms.
struct PixelColourSums {
    AdjustedColourSum clamped, unclamped;
    std::uint32_t count = 0;
    // The sums belong to this generation of the owner's pixels and settings.
    std::uint32_t generation = 0;
};

// Whether two sums hold the same bits, so that finishing either gives the same average.
bool SameSums(const AdjustedColourSum& a, const AdjustedColourSum& b);

// Adds the samples after sums.count to both forms' sums.
void AddSampleColours(const PixelSample& pixel, const SampleAdjustments& adjustments, PixelColourSums& sums);
// The average from one form's sums over all of the pixel's samples.
Colour FinishAverage(const PixelSample& pixel, const SampleAdjustments& adjustments, AdjustedColourSum sums);

void ApplySaturation(Colour& c, float saturation);
void ApplyContrast(Colour& c, float contrast);
// Multiplies r, g and b by the white balance, then clamps all four channels to [0, 1].
void ScaledColourClamp(Colour& c, const Colour& whiteBalance);

} // namespace Orvex
