#pragma once
// The map operations that the renderer's trace services hand to the foundation (the scene
// background reaches its map through them).
#include "foundation/Colour.h"
#include "foundation/SceneChangeInvalidation.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace Orvex {

class ColourMap2D;
class ShadingContext;

Colour GetMapColour(const ColourMap2D& map, const ShadingContext& context);
// A strong reference to the map node for as long as the pointer lives.
std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D& map);
// The slot runs (with 0) whenever the map announces a change.
boost::signals2::connection ConnectMapChangeSlot(ColourMap2D& map,
                                                 std::function<SceneChangeInvalidation(std::int32_t)> slot);

} // namespace Orvex
