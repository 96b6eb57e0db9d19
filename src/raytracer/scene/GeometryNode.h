#pragma once

#include "scene/SceneNode.h"

namespace Orvex {

// A scene node that carries the geometry attributes: double-sided flag and opacity.
class GeometryNode : public SceneNode {
public:
    GeometryNode* GetGeometryNode() override { return this; }
    // Another geometry node hands over its double-sided flag only; a node of another class
    // takes this node's place everywhere.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

    bool GetDoubleSided() const { return doubleSided_; }
    void SetDoubleSided(bool doubleSided) { doubleSided_ = doubleSided; }
    float GetOpacity() const { return opacity_; }
    void SetOpacity(float opacity) { opacity_ = opacity; }
    // Own opacity times that of the geometry nodes above.
    float GetEffectiveOpacity() const;

private:
    bool doubleSided_ = false;
    float opacity_ = 1.0f;
};

} // namespace Orvex
