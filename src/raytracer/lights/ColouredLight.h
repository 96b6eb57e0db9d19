#pragma once
// A light's colour with its one colour-map slot, and the colour in a direction.
#include "foundation/Colour.h"
#include "foundation/SceneChangeInvalidation.h"
#include "foundation/Vector.h"
#include "interface/commands/LightMessages.h"
#include "maps/MapHolder.h"

#include <cstdint>

namespace Orvex::LightTrait {

class ColouredLight : public MapHolderImpl<Interface::PointLight> {
public:
    explicit ColouredLight(const Colour& colour) : colour_(colour) {}

    // A change of the map changes the light's colours, not where it reaches.
    SceneChangeInvalidation MapChanged(std::uint32_t) override { return SceneChangeInvalidation::LightingChanged; }

    const Colour& GetColour() const { return colour_; }

protected:
    ~ColouredLight() = default;

private:
    friend SceneChangeInvalidation SwapLightColourIfChanged(ColouredLight& a, ColouredLight& b);

    Colour colour_;
};

// Takes the other light's colour when any channel differs (LightingChanged).
SceneChangeInvalidation SwapLightColourIfChanged(ColouredLight& a, ColouredLight& b);

// The photon power of lights that shoot photons; recomputed when the photon count, the
// colour or the profile changes.
class PhotonEmittingLight {
public:
    virtual void UpdatePhotonPower() = 0;

    const Colour& GetPhotonPower() const { return photonPower_; }

protected:
    ~PhotonEmittingLight() = default;
    void SetPhotonPower(const Colour& power) { photonPower_ = power; }
    // colour.rgb × share / count each, the colour's alpha; (0, 0, 0, 1) without photons.
    void SharePhotonPower(const Colour& colour, float share, std::uint32_t count)
    {
        if (count == 0) {
            photonPower_ = {0.0f, 0.0f, 0.0f, 1.0f};
            return;
        }
        const auto n = static_cast<float>(count);
        photonPower_ = {colour.r * share / n, colour.g * share / n, colour.b * share / n, colour.a};
    }

private:
    Colour photonPower_{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace Orvex::LightTrait

namespace Orvex {

// The map's colour in the local direction times the light's colour (the map's alpha), or
// the plain colour without a map or with an amount that is not positive.
Colour EvaluateLightMapInDirection(const LightTrait::ColouredLight& light, const Vector3& direction);

} // namespace Orvex
