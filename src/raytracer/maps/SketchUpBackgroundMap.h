#pragma once
// The host modeller's viewport background behind the scene: a background colour, with
// optional sky and ground colours above and below the horizon the active camera sees, each
// with a soft gradient toward the horizon. Evaluated at image positions.
#include "interface/commands/MapMessages.h"
#include "maps/ColourMap2D.h"

#include <optional>

namespace Orvex {

class Camera;

// What the horizon depends on: the camera's projection, view direction, height, and its
// image-plane extent (times scale over depth) and vertical shift.
struct HorizonCamera {
    bool perspective = true;
    Vector3 direction{0, 1, 0};
    float height = 0.0f;
    float verticalExtent = 1.0f;
    float verticalShift = 0.0f;

    static HorizonCamera Of(const Camera& camera);
};

class SketchUpBackgroundMap final : public ColourMap2D {
public:
    explicit SketchUpBackgroundMap(const Interface::Maps::SketchUpBackground& message);
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    // The background colour without an active camera.
    Colour GetColour(const ShadingContext& context) const override;
    Colour GetColourFor(const ShadingContext& context, const HorizonCamera& camera) const;

private:
    Colour background_;
    std::optional<Colour> sky_;
    std::optional<Colour> ground_;
};

} // namespace Orvex
