#pragma once
// The display colour of one pixel from its samples, with the user's adjustments: tone
// mapping (background samples only when exposure affects the background), saturation,
// contrast, background fill of partly transparent foreground samples, white balance.
#include "foundation/Colour.h"

namespace Orvex {

class PixelSample;
class ToneMapper;

// (0, 0, 0, 0) for a pixel without samples. The clamped form (unclamped false) clamps each
// sample to [0, 1] before adjusting it; both forms clamp the result.
Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped);
// The same with the tone mapper given (null: none), for passes over many pixels.
Colour AverageSampleColour(const PixelSample& pixel, int element, bool unclamped, const ToneMapper* toneMapper);

void ApplySaturation(Colour& c, float saturation);
void ApplyContrast(Colour& c, float contrast);
// Multiplies r, g and b by the white balance, then clamps all four channels to [0, 1].
void ScaledColourClamp(Colour& c, const Colour& whiteBalance);

} // namespace Orvex
