/*
 * Supplies the default split, which ignores the object's own shape.
 */
#include "geometry/Intersectable.h"

namespace Orvex {

BoxPair Intersectable::SplitBounds(const BoundingBox& box, int axis, float position) const
{
    return Split(box, axis, position);
}

} // namespace Orvex
