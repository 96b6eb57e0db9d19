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

protected:
    // A group's own section plane, when set, is the one in effect below it.
    SectionPlane* OwnSectionPlane() override;
    bool KeepSectionPlane(SectionPlane* plane) override;

private:
    bool facesCamera_ = false;
    SceneNodeRef<SectionPlane> sectionPlane_;
};

} // namespace Orvex
