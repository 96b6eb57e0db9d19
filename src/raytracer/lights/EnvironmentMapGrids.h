#pragma once
// The pieces of the environment sampler's grids: the cell lookups of a colour map, the
// solid-angle weight of a latitude row. Directions map to the grid's
// coordinates through DirectionToMapCoordinates (kind 1).
#include "foundation/Colour.h"
#include "foundation/Vector.h"

#include <cstdint>

namespace Orvex {

class ColourMap2D;

// Reads a map at the centres of its cells on a grid of at most 1024 x 1024.
class ColourMap2DSATHelper {
public:
    static constexpr int kMaxCells = 1024;

    explicit ColourMap2DSATHelper(const ColourMap2D& map);
    virtual ~ColourMap2DSATHelper() = default;

    // The map at the centre of cell (i, j) with a footprint of one cell; row 0 is the zenith side.
    virtual void Evaluate(Colour& colour, std::uint64_t i, std::uint64_t j) const;

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    const ColourMap2D& map;
    std::int32_t width;
    std::int32_t height;
};

// Mean of cos(latitude) over row a of b, rows counted from the zenith band's edge at -pi/2:
// proportional to the solid angle of a cell of that row.
float LatitudeBandWeight(std::uint64_t a, std::uint64_t b);

}  // namespace Orvex
