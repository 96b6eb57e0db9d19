/*
 * Prints pixel positions and regions as text; a position ends its own line, so a region takes
 * three lines.
 */
#include "foundation/Pixel.h"

#include <ostream>

namespace Orvex::Pixel {

std::ostream& operator<<(std::ostream& out, const Position& p)
{
    return out << "Pixel::Position x:" << p.x << " y:" << p.y << std::endl;
}

std::ostream& operator<<(std::ostream& out, const Region& r)
{
    return out << "Pixel::Region" << std::endl << "MinPos " << r.Min() << "MaxPos" << r.Max();
}

} // namespace Orvex::Pixel
