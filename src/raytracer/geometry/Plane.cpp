/*
 * Ties the plane primitive to the scene graph: the node supplies address, materials and bounds,
 * while the primitive does the hit tests.
 */
#include "geometry/Plane.h"

#include "geometry/SurfaceMaterial.h"

namespace Orvex {

Plane::Plane(const Interface::Plane& message)
    : primitive_({message.normal.x, message.normal.y, message.normal.z}, message.distance),
      bounds_({message.boundsMin.x, message.boundsMin.y, message.boundsMin.z},
              {message.boundsMax.x, message.boundsMax.y, message.boundsMax.z})
{
    SetAddress(message.address);
}

Plane::~Plane() = default;

bool Plane::UpdateNode(bool changed)
{
    if (!GeometryNode::UpdateNode(changed))
        return false;
    // Rays can arrive from either side, so one side that is not opaque is enough to clear the
    // flag.
    primitive_.SetOpaque(IsOpaqueFor(GetMaterial(primitive_, true), *this) &&
                         IsOpaqueFor(GetMaterial(primitive_, false), *this));
    return true;
}

Material* Plane::GetMaterial(const Primitive&, bool front) const
{
    return ResolveSideMaterial(*this, std::nullopt, front);
}

bool Plane::CastsShadows() const
{
    return CastsShadowsFor(GetMaterial(primitive_, true)) || CastsShadowsFor(GetMaterial(primitive_, false));
}

} // namespace Orvex
