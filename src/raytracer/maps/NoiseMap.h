#pragma once
// Two colours, or the colours of the maps in slots 0 and 1, blended by gradient noise reshaped
// between a low and a high threshold, with a footprint-wide smooth blend at both ends.
#include "maps/MapHolder.h"

namespace Orvex {

// 0 below low - d, 1 above high + d, linear between the thresholds, smoothed over ±d at both
// ends. Equal thresholds give a step smoothed over ±d; with d = 0 the step is at the threshold.
float SmoothRamp(float x, float low, float high, float d);

class NoiseMap final : public MultiMap<Interface::Maps::Noise> {
public:
    explicit NoiseMap(const Interface::Maps::Noise& message);
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext& context) const override;

    // The noise value at map coordinates before the thresholds.
    float NoiseValue(float u, float v) const;

private:
    Colour colour1_;
    Colour colour2_;
    float phase_;
    float size_;
    float low_;
    float high_;
    float octaves_;
    std::int32_t noiseType_;
};

} // namespace Orvex
