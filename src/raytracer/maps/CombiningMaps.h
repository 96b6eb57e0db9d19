#pragma once
// Maps whose colour comes from the maps in their slots: mask, mix, RGB multiply and
// exponential. They place no lookup of their own; each input uses its own placement.
#include "maps/MapHolder.h"

namespace Orvex {

// The source scaled by the intensity of the mask (slot 1), optionally inverted.
class MaskMap final : public MultiMap<Interface::Maps::Mask> {
public:
    // Default placement: only invert is read from the message.
    explicit MaskMap(const Interface::Maps::Mask& message);
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext& context) const override;

private:
    bool invert_;
};

// Smooth step of t from low to high as s² / (3 - 2s); below low (or NaN) 0, from high on 1.
// Equal thresholds switch at the threshold.
float MixThresholdRamp(float t, float low, float high);

class MixMap final : public MultiMap<Interface::Maps::Mix> {
public:
    explicit MixMap(const Interface::Maps::Mix& message);
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext& context) const override;

private:
    float mixAmount_;
    float lower_;
    float upper_;
    bool useThresholds_;
    Colour colour1_;
    Colour colour2_;
};

class RgbMultiplyMap final : public MultiMap<Interface::Maps::RgbMultiply> {
public:
    explicit RgbMultiplyMap(const Interface::Maps::RgbMultiply& message);
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext& context) const override;

private:
    std::int32_t alphaMode_;
};

// multiplier x base ^ (scale x channel) of the map in slot 0.
class ExponentialMap final : public MultiMap<Interface::Maps::Exponential> {
public:
    explicit ExponentialMap(const Interface::Maps::Exponential& message);
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext& context) const override;

private:
    Interface::Maps::Exponential message_;
};

} // namespace Orvex
