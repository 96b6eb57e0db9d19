#include "scene/Group.h"

#include "scene/SectionPlane.h"

namespace Orvex {

Group::Group() = default;

Group::Group(const Interface::Group& message) : facesCamera_(message.facesCamera)
{
    SetAddress(message.address);
}

Group::~Group() = default;

SectionPlane* Group::GetSectionPlane()
{
    if (sectionPlane_)
        return sectionPlane_.Get();
    SceneNode* const parent = GetParent();
    return parent != nullptr ? parent->GetSectionPlane() : nullptr;
}

void Group::SetSectionPlane(SectionPlane* plane)
{
    sectionPlane_ = SceneNodeRef<SectionPlane>(plane);
}

} // namespace Orvex
