#pragma once
// The correlated colour temperature of a linear sRGB colour, by Robertson's isotemperature
// lines.
#include "foundation/Colour.h"

namespace CorvaneRubyExtension {

// In kelvin, clamped to [1000, 13986]: a chromaticity redder than the last line gives 1000,
// one bluer than the first 13986. Not finite only for channels that are not.
float CorrelatedColourTemperature(const Orvex::Colour& linear);

}  // namespace CorvaneRubyExtension
