#pragma once
// RGB and hue-saturation-value. Hue is a fraction of a turn in (0, 1]: red is 1, not 0; grey
// and black have hue 0 and saturation 0.
#include "foundation/Colour.h"

namespace Orvex {

struct HSV {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;

    constexpr bool operator==(const HSV&) const = default;
};

// Alpha is ignored; value is the largest channel.
HSV RGBToHSV(const Colour& c);
// Alpha 1. A saturation above 1 is used as given (channels may leave [0, 1]).
Colour HSVToRGB(const HSV& hsv);

} // namespace Orvex
