/*
 * Resolves two material addresses into references held front first, and replaces only the sides
 * that differ when an updated version of the material comes in.
 */
#include "materials/DoubleSidedMaterial.h"

#include "scene/NodeTable.h"

namespace Orvex {

Material* FindMaterial(const NodeTable& nodeTable, std::int32_t address)
{
    return dynamic_cast<Material*>(nodeTable.Find(address));
}

DoubleSidedMaterial::DoubleSidedMaterial(const Interface::Materials::DoubleSided& message,
                                         const NodeTable& nodeTable)
{
    sides_.reserve(2);
    // A side is added even when its material is not found, so index 0 stays the front and 1 the
    // back.
    for (const std::uint32_t address : {message.frontMaterial, message.backMaterial})
        sides_.emplace_back(FindMaterial(nodeTable, static_cast<std::int32_t>(address)), this);
}

bool DoubleSidedMaterial::AnyPartEmits(unsigned levels) const
{
    return EmitsWithin(Side(0), levels) || EmitsWithin(Side(1), levels);
}

SceneChangeInvalidation DoubleSidedMaterial::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<DoubleSidedMaterial*>(&incoming);
    if (other == nullptr)
        return HandOverTo(incoming);
    // The counts differ when one of the two has had its parts dropped.
    if (sides_.size() != other->sides_.size())
        return HandOverTo(incoming);
    SceneChangeInvalidation bits;
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        if (sides_[i].Get() == other->sides_[i].Get())
            continue;
        sides_[i] = other->sides_[i];
        // The copied reference came from the incoming material, so the owner is set to this one.
        sides_[i].SetOwner(this);
        bits |= SceneChangeInvalidation::SceneChanged;
    }
    return bits;
}

} // namespace Orvex
