#pragma once

#include "interface/commands/GeometryMessages.h"
#include "scene/GeometryNode.h"

#include <cstdint>

namespace Orvex {

class SectionPlane;

// A geometry node that may turn toward the camera and carries the section plane of its subtree.
class Group : public GeometryNode {
public:
    Group();
    explicit Group(const Interface::Group& message);
    ~Group() override;

    bool FacesCamera() const override { return facesCamera_; }
    // The own section plane when set, else the parent's answer.
    SectionPlane* GetSectionPlane() override;
    void SetSectionPlane(SectionPlane* plane) override;

private:
    bool facesCamera_ = false;
    SceneNodeRef<SectionPlane> sectionPlane_;
};

} // namespace Orvex
