/*
 * Computes a light's colour in a direction from its map, and exchanges the colours of two lights
 * during an update.
 */
#include "lights/ColouredLight.h"

#include "foundation/DirectionMapping.h"
#include "foundation/ShadingContext.h"

#include <utility>

namespace Orvex {

Colour EvaluateLightMapInDirection(const LightTrait::ColouredLight& light, const Vector3& direction)
{
    const Colour& colour = light.GetColour();
    const MapSlot slot = light.GetMap(0);
    if (!slot.IsUsable())
        return colour;
    const int kind = slot.map->GetMapCommon().environmentMapping;
    Vector3 uv;
    // Other kinds leave uv as constructed, so the lookup then ignores the direction.
    if (kind >= 1 && kind <= 3)
        uv = DirectionToMapCoordinates(kind, Normalise(direction), {});
    TextureCoordinate coordinate;
    coordinate.u = uv.x;
    coordinate.v = uv.y;
    const Colour mapped = slot.map->GetColour(SimpleShadingContext(coordinate));
    return {mapped.r * colour.r, mapped.g * colour.g, mapped.b * colour.b, mapped.a};
}

} // namespace Orvex

namespace Orvex::LightTrait {

SceneChangeInvalidation SwapLightColourIfChanged(ColouredLight& a, ColouredLight& b)
{
    if (a.colour_ == b.colour_)
        return 0;
    // The swap leaves the old colour in the other light; equal colours return early and report no
    // change.
    std::swap(a.colour_, b.colour_);
    return SceneChangeInvalidation::LightingChanged;
}

} // namespace Orvex::LightTrait
