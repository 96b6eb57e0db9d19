/*
 * Adds a ray-hitting side to any scene node class, with answers that the test sets through public
 * fields. Single rays and packets are answered and counted separately, and calls to Prepare are
 * counted too.
 */
#pragma once

#include "geometry/Intersectable.h"
#include "scene/Group.h"

namespace SceneTest {

// A node that rays can hit, as meshes and planes are: it reports a fixed box and counts the
// rays it sees.
template <class NodeBase>
class Hittable : public NodeBase, public Orvex::Intersectable {
public:
    explicit Hittable(const Orvex::BoundingBox& box = {{-1, -1, -1}, {1, 1, 1}}, bool castsShadows = true)
        : box_(box), castsShadows_(castsShadows)
    {
    }

    // On a hit only the hit object is written; the distance in the ray stays as it was.
    bool Intersect(Orvex::Ray& ray) override
    {
        ++rays;
        if (hits)
            ray.hitObject = this;
        return hits;
    }
    Orvex::Mask4 IntersectPacket(Orvex::RayPacket4&) override
    {
        ++packets;
        return packetHits;
    }
    Orvex::Material* GetMaterial(const Orvex::Primitive&, bool) const override { return nullptr; }
    bool CastsShadows() const override { return castsShadows_; }
    // The box is fixed in the node's own space but is paired with the current world transform, so
    // the bounds still follow the node.
    Orvex::ObjectBounds GetWorldBounds() const override { return {box_, this->GetWorldTransform()}; }
    const Orvex::TransformPair& GetTransform() const override { return this->GetWorldTransform(); }
    Orvex::SceneNode& GetSceneNode() override { return *this; }
    void Prepare() override { ++prepared; }

    bool hits = false;
    int prepared = 0;
    Orvex::Mask4 packetHits{};
    int rays = 0;
    int packets = 0;

private:
    Orvex::BoundingBox box_;
    bool castsShadows_;
};

using IntersectableGroup = Hittable<Orvex::Group>;
using IntersectableNode = Hittable<Orvex::SceneNode>;

} // namespace SceneTest
