/*
 * Holds an ordered list of materials, picks one by index and takes over a changed list from an
 * incoming node.
 */
#include "materials/MultiSubMaterial.h"

#include "materials/DoubleSidedMaterial.h"

namespace Orvex {

MultiSubMaterial::MultiSubMaterial(const Interface::Materials::MultiSub& message, const NodeTable& nodeTable)
{
    subMaterials_.reserve(message.subMaterials.size());
    for (const std::uint32_t address : message.subMaterials)
        subMaterials_.emplace_back(FindMaterial(nodeTable, static_cast<std::int32_t>(address)), this);
}

Material* MultiSubMaterial::GetSubMaterial(std::uint64_t index) const
{
    // An index past the end wraps round: with 3 entries, index 7 gives entry 1. The list must not
    // be empty, as its size is the divisor.
    return subMaterials_[index % subMaterials_.size()].Get();
}

bool MultiSubMaterial::AnyPartEmits(unsigned levels) const
{
    for (const SceneNodeRef<Material>& entry : subMaterials_)
        if (EmitsWithin(entry.Get(), levels))
            return true;
    return false;
}

SceneChangeInvalidation MultiSubMaterial::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<MultiSubMaterial*>(&incoming);
    if (other == nullptr)
        return HandOverTo(incoming);
    const auto& theirs = other->subMaterials_;
    bool same = theirs.size() == subMaterials_.size();
    for (std::size_t i = 0; same && i < theirs.size(); ++i)
        same = theirs[i].Get() == subMaterials_[i].Get();
    if (same)
        return 0;
    subMaterials_.swap(other->subMaterials_);
    // The swapped references still name their former holder as owner, so both lists are given
    // their new owner before the change is reported.
    for (SceneNodeRef<Material>& entry : subMaterials_)
        entry.SetOwner(this);
    for (SceneNodeRef<Material>& entry : other->subMaterials_)
        entry.SetOwner(other);
    return SceneChangeInvalidation::SceneChanged;
}

} // namespace Orvex
