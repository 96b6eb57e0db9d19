#pragma once

#include "foundation/Background.h"
#include "foundation/BoundingBox.h"
#include "interface/commands/LightMessages.h"
#include "scene/Group.h"

#include <memory>
#include <ostream>
#include <vector>

namespace Orvex {

class Intersectable;
class Light;
class NodeTable;
class Ray;
struct RayPacket4;
class SceneKDTree;

// The scene's one sky light as the scene sees it: portals read its radiance, and it publishes
// the reflection environment again when it becomes the scene's.
class SceneSkyLight {
public:
    virtual void PublishReflectionEnvironment() = 0;

protected:
    ~SceneSkyLight() = default;
};

// The root of the rendered scene (address 0). Keeps the flat lists of everything a ray can hit
// and of the lights that emit in step with the tree, and the scene-wide light and background
// attributes; every ray query starts here. One exists per process; ClearScene empties it in place.
class Scene : public Group {
public:
    Scene();
    ~Scene() override;


    // Moves child under parent. A node parented to the unattached root leaves the intersectable
    // and light lists, under any other parent it enters them (a light only while it emits). Nothing happens when the child is already the
    // parent's child, or when the move would make the child its own ancestor.
    SceneChangeInvalidation SetParent(SceneNode& parent, SceneNode& child);
    // Takes the node and its whole subtree out of the list, then detaches them children first:
    // each leaves the tree and the node table.
    SceneChangeInvalidation RemoveNode(SceneNode& node, NodeTable& nodeTable);
    // Lets the existing node take the incoming one over in place, or hand its place to it (in
    // the tree and in the intersectable and light lists).
    SceneChangeInvalidation ReplaceNode(SceneNode& existing, SceneNode& incoming);
    // Sets the local transform when any of the values is less or greater than the one in place.
    SceneChangeInvalidation SetNodeTransform(SceneNode& node, const Interface::Transform4x3& m);
    // No children, no intersectables, no lights and the default background; the global light
    // attributes stay.
    void Clear();

    // Builds the KD-tree over the intersectables unless one exists or there is nothing to hit.
    void BuildKDTree();
    const SceneKDTree* GetKDTree() const { return kdTree_.get(); }

    // Through the KD-tree when one exists, else every intersectable in list order; without a
    // hit the ray is left as it was.
    bool Intersect(Ray& ray);
    // Bit i set for each ray of the packet that hits.
    unsigned IntersectPacket(RayPacket4& packet);

    const std::vector<Intersectable*>& GetIntersectables() const { return intersectables_; }

    // The lights every shading point asks, in list order.
    const std::vector<Light*>& GetLights() const { return lights_; }
    // Appends the light unless it is listed already.
    void AddLight(Light& light);
    // Removes every occurrence; true when the list became shorter.
    bool RemoveLight(const Light& light);
    const BoundingBox& GetBounds() const { return bounds_; }
    // Its diagonal is the scene size global illumination uses.
    const BoundingBox& GetShadowCasterBounds() const { return shadowCasterBounds_; }

    const Interface::GlobalLightAttributes& GetGlobalLightAttributes() const { return globalLightAttributes_; }
    void SetGlobalLightAttributes(const Interface::GlobalLightAttributes& attributes)
    {
        globalLightAttributes_ = attributes;
    }
    Background& GetBackground() { return background_; }
    // Follows the light list: a sky light entering it becomes the scene's, leaving it clears it.
    SceneSkyLight* GetSkyLight() const { return skyLight_; }
    // Publishes the new sky light's reflection environment, or clears it without one.
    void SetSkyLight(SceneSkyLight* light);

    // The node tree, then one line per intersectable.
    void Dump(std::ostream& out) const;

protected:
    // Recomputes the scene bounds when anything below changed.
    bool UpdateNode(bool changed) override;
    // The KD-tree indexes the intersectable list as it was: it goes with any change below.
    void NodeChildChanged() override;

private:
    // Lets the installed emitter rule relist a node that may emit; true when the lights changed.
    bool UpdateEmitters(SceneNode& node);
    // Takes the node alone out of the light and intersectable lists.
    SceneChangeInvalidation LeaveLists(SceneNode& node);

    std::vector<Intersectable*> intersectables_;
    std::vector<Light*> lights_;
    SceneSkyLight* skyLight_ = nullptr;
    Interface::GlobalLightAttributes globalLightAttributes_;
    Background background_;
    BoundingBox bounds_;
    BoundingBox shadowCasterBounds_;
    std::unique_ptr<SceneKDTree> kdTree_;
};

// Prepares every intersectable for tracing, in list order on the calling (render) thread, and
// builds the KD-tree when the scene is ready to render. The registered build progress hears of
// the total and of the end.
void PrepareScene(Scene& scene);

} // namespace Orvex
