/*
 * Maps an environment direction to a texture coordinate and estimates how much of the map one
 * pixel covers. The centre and two neighbours are placed on the map, by projection or from the
 * image position depending on the kind, and their differences give the footprint. The context
 * holds its inputs unchanged, so one object can be queried for several kinds.
 */
#include "foundation/ShadingContext.h"

#include "foundation/DirectionMapping.h"

#include <cmath>

namespace Orvex {

EnvironmentShadingContext::EnvironmentShadingContext(const Vector3& direction_, const Vector3& neighbourX_,
                                                     const Vector3& neighbourY_,
                                                     const std::optional<Vector2>& imagePosition_,
                                                     float pixelStepX_, float pixelStepY_)
    : direction(direction_),
      neighbourX(neighbourX_),
      neighbourY(neighbourY_),
      imagePosition(imagePosition_),
      pixelStepX(pixelStepX_),
      pixelStepY(pixelStepY_)
{
}

namespace {

// The shorter way across the map's seam.
float SeamDistance(float difference)
{
    // Coordinates 0.95 and 0.05 differ by 0.9 directly but by 0.1 across the seam. The result is a
    // valid distance for differences of up to 1 in magnitude.
    const float d = std::fabs(difference);
    return d > 0.5f ? 1.0f - d : d;
}

} // namespace

TextureCoordinate EnvironmentShadingContext::GetTextureCoordinate(std::int32_t kind) const
{
    Vector2 centre;
    Vector2 x;
    Vector2 y;
    const bool projected = kind >= 1 && kind <= 3;
    if (projected) {
        const auto project = [kind](const Vector3& d) {
            const Vector3 uvw = DirectionToMapCoordinates(kind, d, Vector3{});
            return Vector2{uvw.x, uvw.y};
        };
        centre = project(direction);
        x = project(neighbourX);
        y = project(neighbourY);
    } else if (kind == 4 || kind == 5) {
        // Without an image position the centre falls back to a default one; the footprint still
        // follows from the pixel steps, because only differences enter it.
        centre = imagePosition.value_or(Vector2{});
        x = {centre.x + pixelStepX, centre.y};
        // The y neighbour lies at a smaller v; the sign disappears when the difference is squared.
        y = {centre.x, centre.y - pixelStepY};
    }

    float dux = x.x - centre.x;
    float dvx = x.y - centre.y;
    float duy = y.x - centre.x;
    float dvy = y.y - centre.y;
    // Image coordinates do not wrap, so a step above 0.5 has to keep its full length for kinds 4
    // and 5.
    if (kind != 4 && kind != 5) {
        dux = SeamDistance(dux);
        dvx = SeamDistance(dvx);
        duy = SeamDistance(duy);
        dvy = SeamDistance(dvy);
    }

    TextureCoordinate result;
    result.u = centre.x;
    result.v = centre.y;
    // Each footprint joins the change along both pixel directions: differences of 0.03 and 0.04 in
    // u give 0.05. Footprints of 0.00001 by 0.000001 multiply to 1e-11, under the limit below, and
    // mark the result degenerate.
    result.footprintU = std::sqrt(dux * dux + duy * duy);
    result.footprintV = std::sqrt(dvx * dvx + dvy * dvy);
    // A NaN product counts as degenerate.
    result.degenerate =
        !(std::fabs(static_cast<double>(result.footprintU) * static_cast<double>(result.footprintV)) >= 1e-10);
    return result;
}

} // namespace Orvex
