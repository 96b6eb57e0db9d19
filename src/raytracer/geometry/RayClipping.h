#pragma once
// Slab tests that start every traversal: they set the ray's traversal segment
// to the part of [minimum distance, hit distance] inside the box.
#include "foundation/BoundingBox.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"

namespace Orvex {

// True when the segment became empty. A zero direction component of either sign
// counts as +0, so an origin on the box's maximum plane of that axis is rejected
// and one on the minimum plane is not.
bool ClipRay(const BoundingBox& box, Ray& ray);

// Sets the four segments; an undefined plane distance leaves the segment as it
// is on that side. Callers test each element for entry <= exit.
void ClipPacket(const BoundingBox& box, RayPacket4& packet);

} // namespace Orvex
