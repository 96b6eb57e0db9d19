#pragma once
// A clear daylight sky by direction: the analytic model of Preetham, Shirley and Smits, with
// the Perez distributions of luminance and chromaticity around the sun, the sun disc coloured
// by the solar spectrum through the atmosphere, and a ground lit by sun and sky.
#include "interface/commands/MapMessages.h"
#include "maps/ColourMap2D.h"

#include <array>

namespace Orvex {

using PerezCoefficients = std::array<float, 5>; // A to E

struct SkyModel {
    PerezCoefficients luminance{};
    PerezCoefficients chromaX{};
    PerezCoefficients chromaY{};
    float zenithLuminance = 0.0f;
    float zenithX = 0.0f;
    float zenithY = 0.0f;

    static SkyModel For(float turbidity, float sunZenith);
};

// The sun disc's colour for a sun zenith angle and turbidity; alpha 1.
Colour SunColour(float sunZenith, float turbidity);
// Linear sRGB (D65) of CIE XYZ.
Colour XYZToRGB(float x, float y, float z);
// The sun's zenith and azimuth for day, standard time, latitude (degrees) and meridian term.
std::array<float, 2> SunAngles(std::int32_t dayOfYear, float timeOfDay, float latitude, float standardMeridian);

class SkyMap final : public ColourMap2D {
public:
    explicit SkyMap(const Interface::Maps::Sky& message);
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;
    Colour GetColour(const ShadingContext& context) const override;

    const SkyModel& GetModel() const { return model_; }
    const Colour& GetSunColour() const { return sunColour_; }

private:
    void ComputeDerived();
    float PerezRatio(const PerezCoefficients& set, float theta, float gamma) const;

    float latitude_;
    float longitude_;
    float timeOfDay_;
    std::int32_t dayOfYear_;
    float standardMeridian_;
    float turbidity_;
    float sunZenith_;
    float sunAzimuth_;
    float sunDiscSize_;
    Colour sunColour_;
    Colour groundColour_;
    float intensity_;
    float sunIntensity_;
    SkyModel model_;
};

} // namespace Orvex
