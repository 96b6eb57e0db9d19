/*
 * Converts a photometric profile's opening to inches, picks a shape from the signs and zeros of
 * its sizes, and hands that to an area light.
 */
#include "lights/LuminousOpening.h"

#include "lights/AreaLight.h"
#include "lights/IESProfile.h"

#include <cmath>

namespace Orvex {

float ConvertLightUnits(std::uint16_t units, float length)
{
    if (units == 1)
        return 12.0f * length;
    if (units == 2)
        return 39.370098f * length;
    return length;
}

std::optional<Interface::EmitterShape> LuminousOpeningShape(const IESProfile& profile)
{
    const float w = ConvertLightUnits(profile.unitsType, profile.width);
    const float l = ConvertLightUnits(profile.unitsType, profile.length);
    const float h = ConvertLightUnits(profile.unitsType, profile.height);
    // Three widths of -0.5 feet become -6 and give a sphere of 6. A NaN width fails l == w and
    // ends up with no shape.
    if ((w < 0.0f || std::isnan(w)) && l == w && h == w)
        return Interface::EmitterShape(std::fabs(w));
    if (std::fabs(w) > 0.0f && std::fabs(l) > 0.0f) {
        if (h != 0.0f)
            return Interface::EmitterShape(Interface::CuboidSize{std::fabs(w), std::fabs(l), std::fabs(h)});
        return Interface::EmitterShape(Interface::RectangleSize{std::fabs(w), std::fabs(l), 0.0f});
    }
    return std::nullopt;
}

void ApplyLuminousOpening(LightTrait::AreaLight& light, const IESProfile& profile)
{
    // Without a shape, the light keeps the shape and sample count it had.
    if (const std::optional<Interface::EmitterShape> shape = LuminousOpeningShape(profile))
        light.SetShape(MakeAreaLightShape(*shape), 64);
}

} // namespace Orvex
