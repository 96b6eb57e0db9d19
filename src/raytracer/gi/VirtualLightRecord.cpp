/*
 * Turns a deposited photon into a light with a unit normal and a ready power, and frees the
 * records a list holds.
 */
#include "gi/VirtualLightRecord.h"

#include "foundation/Sample.h"

#include <cmath>

namespace Orvex {

VirtualLightRecord::VirtualLightRecord(const Point& position, const Normal& normal, const Colour& colour,
                                       const Sample* source)
    : position_(position), source_(source), colour_(colour)
{
    const double x = normal.x, y = normal.y, z = normal.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    normal_ = {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
    UpdatePower();
}

void VirtualLightRecord::UpdatePower()
{
    // Starts from the stored colour_ and not from the previous power_, so repeated updates do not
    // compound.
    const Colour s = source_->GetColour(SampleContext{});
    power_ = {colour_.r * s.r, colour_.g * s.g, colour_.b * s.b, colour_.a};
}

VirtualLightList::~VirtualLightList()
{
    for (VirtualLightRecord* record : records)
        delete record;
}

} // namespace Orvex
