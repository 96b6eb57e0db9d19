#pragma once
// One colour everywhere; also made from a plain colour wherever a map stands for a colour.
#include "interface/commands/MapMessages.h"
#include "maps/ColourMap2D.h"

namespace Orvex {

class ConstantMap final : public ColourMap2D {
public:
    explicit ConstantMap(const Interface::Maps::Constant& message);
    // Default placement.
    explicit ConstantMap(const Colour& colour);

    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext&) const override { return colour_; }

private:
    Colour colour_;
};

} // namespace Orvex
