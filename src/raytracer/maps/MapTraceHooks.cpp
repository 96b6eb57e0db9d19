/*
 * Wraps map calls as free functions, so that users need only a forward declaration of the map
 * class.
 */
#include "maps/MapTraceHooks.h"

#include "maps/ColourMap2D.h"

namespace Orvex {

Colour GetMapColour(const ColourMap2D& map, const ShadingContext& context)
{
    return map.GetColour(context);
}

std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D& map)
{
    // The returned pointer shares ownership of this heap-held reference but points at the map
    // itself. The target is read first because the holder is moved from in the return.
    auto holder = std::make_shared<SceneNodeRef<ColourMap2D>>(&map);
    const ColourMap2D* const target = holder->Get();
    return {std::move(holder), target};
}

boost::signals2::connection ConnectMapChangeSlot(ColourMap2D& map,
                                                 std::function<SceneChangeInvalidation(std::int32_t)> slot)
{
    return map.ConnectChanged([slot = std::move(slot)] { return slot(0); });
}

} // namespace Orvex
