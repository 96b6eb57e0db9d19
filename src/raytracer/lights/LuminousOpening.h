#pragma once
// The emitter shape of a photometric profile's luminous opening, in inches.
#include "interface/commands/LightBlocks.h"

#include <cstdint>
#include <optional>

namespace Orvex {

class IESProfile;
namespace LightTrait {
class AreaLight;
}

// Units 1 are feet, 2 metres, anything else inches.
float ConvertLightUnits(std::uint16_t units, float length);

// A sphere for a negative width equal to the length and the height; a box, or a rectangle
// when the height is 0, for a width and length other than 0; otherwise none.
std::optional<Interface::EmitterShape> LuminousOpeningShape(const IESProfile& profile);

// Gives the light the opening's shape with 64 samples, when the profile has one.
void ApplyLuminousOpening(LightTrait::AreaLight& light, const IESProfile& profile);

} // namespace Orvex
