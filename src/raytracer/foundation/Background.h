#pragma once
// The scene's background record: what a ray that leaves the scene sees.
#include "foundation/Colour.h"
#include "foundation/SceneChangeInvalidation.h"
#include "foundation/Vector.h"

#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <memory>

namespace Orvex {

class ColourMap2D;

class Background {
public:
    Background() = default;
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Disconnects the pending connection, points the background at map (null:
    // none) and, with a map, connects MapChanged to the map's change signal, so
    // that a change of the map restarts the render while the background shows it.
    void SetMap(ColourMap2D* map);
    const ColourMap2D* GetMap() const { return map.get(); }

    // 0x01 when the use-map flag is set, else 0.
    SceneChangeInvalidation MapChanged(std::int32_t ignored) const;

    // The map's colour along the active camera's primary ray at the image
    // position (not scaled by the intensity) when the background uses a map,
    // else the background colour.
    Colour GetColourAt(const Vector2& imagePosition) const;

    // Colour (0, 0, 0, 1), intensity 1, no map, no pending connection.
    void Reset();

    Colour colour{0.0f, 0.0f, 0.0f, 1.0f};
    float intensity = 1.0f;
    std::uint8_t useMap = 0;

private:
    // The scene's strong reference to the map node, shared for its lifetime.
    std::shared_ptr<const ColourMap2D> map;
    boost::signals2::connection pendingConnection;
};

} // namespace Orvex
