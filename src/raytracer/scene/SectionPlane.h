#pragma once

#include "foundation/Vector.h"
#include "interface/commands/GeometryMessages.h"
#include "scene/SceneNode.h"

namespace Orvex {

// A plane n·p + d = 0 that cuts the geometry of the group it is active for.
class SectionPlane : public SceneNode {
public:
    explicit SectionPlane(const Interface::SectionPlane& message);
    ~SectionPlane() override;

    SceneChangeInvalidation Detach(NodeTable& nodeTable) override;
    // Another section plane hands over its values (they are exchanged); a node of another class
    // takes this plane's place everywhere.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

    // The world plane from the node's world transform; the normal is not normalised.
    void UpdateWorldPlane();
    // Makes this plane its parent's section plane; SceneChanged when the plane in effect here
    // changed. A plane without a parent changes nothing.
    SceneChangeInvalidation Activate();

    const Vector4& GetLocalPlane() const { return localPlane_; }
    const Vector4& GetWorldPlane() const { return worldPlane_; }

protected:
    SceneChangeInvalidation NodeTransformChanged() override;

private:
    bool IsInEffect() { return GetSectionPlane() == this; }

    Vector4 localPlane_;
    Vector4 worldPlane_;
};

} // namespace Orvex
