#pragma once
// One object that rays hit as a whole (a mesh, a plane, a portal). Intersect and
// IntersectPacket run on every worker at once and change only the ray or packet
// they get; the other operations run on the render thread while nothing traces.
//
// Hit contract of every implementation: the ray arrives and leaves in world
// space (origin and direction restored bit for bit); a hit at t counts only
// inside the ray's distance range and nearer than its current hit; a primitive
// never hits a ray that starts on it; an accepted hit sets hit object, hit
// primitive, hit distance and surface parameter and leaves the traversal segment
// alone; an any-hit ray that hits an opaque side without ignoring opacity is
// marked blocked (in a packet: its done mask), after which traversals stop.
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "geometry/BoxOperations.h"
#include "geometry/ObjectBounds.h"
#include "scene/TransformPair.h"

namespace Orvex {

class Material;
class Primitive;
class SceneNode;

class Intersectable {
public:
    virtual ~Intersectable() = default;

    // True when this call recorded a new nearer hit.
    virtual bool Intersect(Ray& ray) = 0;
    // All ones in each element whose ray got a new nearer hit.
    virtual Mask4 IntersectPacket(RayPacket4& packet) = 0;
    // The material that shades this side of the primitive, or null.
    virtual Material* GetMaterial(const Primitive& primitive, bool front) const = 0;
    // Whether the object belongs in the scene's shadow-casting bounds.
    virtual bool CastsShadows() const = 0;
    virtual ObjectBounds GetWorldBounds() const = 0;
    // The parts of the object's bounds below and above the plane; by default
    // the box cut at the position.
    virtual BoxPair SplitBounds(const BoundingBox& box, int axis, float position) const;
    // Builds what tracing needs; once per render preparation, on the render thread.
    virtual void Prepare() {}
    virtual const TransformPair& GetTransform() const = 0;
    virtual SceneNode& GetSceneNode() = 0;
};

} // namespace Orvex
