/*
 * Builds a group from its message and keeps its section plane through a SceneNodeRef. Constructors
 * and destructor are defined here, where SectionPlane is a complete type.
 */
#include "scene/Group.h"

#include "scene/SectionPlane.h"

namespace Orvex {

Group::Group() = default;

Group::Group(const Interface::Group& message) : facesCamera_(message.facesCamera)
{
    SetAddress(message.address);
}

Group::~Group() = default;

SectionPlane* Group::OwnSectionPlane()
{
    return sectionPlane_.Get();
}

bool Group::KeepSectionPlane(SectionPlane* plane)
{
    sectionPlane_ = SceneNodeRef<SectionPlane>(plane);
    return true;
}

} // namespace Orvex
