#pragma once
// An infinite flat surface in the scene graph. Its geometry is in world space
// already; the bounds from its message only place it in the scene KD-tree.
#include "geometry/Intersectable.h"
#include "geometry/PlanePrimitive.h"
#include "interface/commands/GeometryMessages.h"
#include "scene/GeometryNode.h"

namespace Orvex {

class Plane : public GeometryNode, public Intersectable {
public:
    explicit Plane(const Interface::Plane& message);
    ~Plane() override;

    bool Intersect(Ray& ray) override { return primitive_.Intersect(ray, *this); }
    Mask4 IntersectPacket(RayPacket4& packet) override { return primitive_.IntersectPacket(packet, *this); }
    // No sub-materials: the side's resolved material itself.
    Material* GetMaterial(const Primitive& primitive, bool front) const override;
    bool CastsShadows() const override;
    ObjectBounds GetWorldBounds() const override { return {bounds_}; }
    const TransformPair& GetTransform() const override { return GetWorldTransform(); }
    SceneNode& GetSceneNode() override { return *this; }

    const PlanePrimitive& GetPrimitive() const { return primitive_; }

protected:
    // When anything was out of date, refreshes whether both sides are opaque.
    bool UpdateNode(bool changed) override;

private:
    PlanePrimitive primitive_;
    BoundingBox bounds_;
};

} // namespace Orvex
