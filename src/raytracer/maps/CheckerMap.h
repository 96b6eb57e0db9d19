#pragma once
// A two-colour checker of 2 x 2 squares per unit of the placed coordinates, its edges
// box-filtered over the footprint plus a softness; slot 0 and 1 replace the two colours.
#include "maps/MapHolder.h"

namespace Orvex {

// 1 where u and v lie in the same half of the unit, 0 elsewhere, filtered near the edges.
float CheckerWeight(float u, float v, float footprintU, float footprintV, float softness);

class CheckerMap final : public MultiMap<Interface::Maps::Checker> {
public:
    explicit CheckerMap(const Interface::Maps::Checker& message);

    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext& context) const override;

private:
    Colour colour1_;
    Colour colour2_;
    float softness_;
};

} // namespace Orvex
