/*
 * Writes a vector's components as text, returning the stream for chaining.
 */
#include "geometry/CoordText.h"

namespace Orvex {

std::ostream& operator<<(std::ostream& out, const Coord& c)
{
    return out << "Coord(" << c.x << ", " << c.y << ", " << c.z << ")";
}

} // namespace Orvex
