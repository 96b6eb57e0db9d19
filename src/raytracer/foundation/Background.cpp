/*
 * Ties one map reference to one change connection and answers colour queries from the map or the
 * flat colour. SetMap moves the pair together: old connection out, reference replaced, new
 * connection made. The use-map flag is separate, so a map can be set yet have no effect.
 */
#include "foundation/Background.h"

#include "foundation/Ray.h"
#include "foundation/ShadingContext.h"
#include "foundation/TraceServices.h"

namespace Orvex {

// The connected lambda holds a raw this, and a boost connection does not disconnect when
// destroyed.
Background::~Background() { pendingConnection.disconnect(); }

void Background::SetMap(ColourMap2D* newMap)
{
    // Done first, for null too, or the old map would go on reporting changes here.
    pendingConnection.disconnect();
    if (newMap == nullptr) {
        map.reset();
        return;
    }
    TraceServices& services = GetTraceServices();
    map = services.ReferenceMap(*newMap);
    pendingConnection =
        services.ConnectChangeSlot(*newMap, [this](std::int32_t value) { return MapChanged(value); });
}

SceneChangeInvalidation Background::MapChanged(std::int32_t) const
{
    return useMap != 0 ? SceneChangeInvalidation::SceneChanged : 0;
}

Colour Background::GetColourAt(const Vector2& imagePosition) const
{
    if (useMap == 0 || map == nullptr)
        return colour;
    TraceServices& services = GetTraceServices();
    PrimaryEyeRay ray({}, {});
    // Without a primary ray there is no direction to look up, so the flat colour stands in.
    if (!services.GeneratePrimaryRay(ray, imagePosition))
        return colour;
    const Vector2 step = services.GetPixelStep();
    const EnvironmentShadingContext context(ray.direction, ray.neighbours.rayX.direction,
                                            ray.neighbours.rayY.direction, imagePosition, step.x, step.y);
    return services.GetMapColour(*map, context);
}

void Background::Reset()
{
    SetMap(nullptr);
    colour = {0.0f, 0.0f, 0.0f, 1.0f};
    intensity = 1.0f;
    useMap = 0;
}

} // namespace Orvex
