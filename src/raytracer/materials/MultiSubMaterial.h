#pragma once
// An ordered list of materials that geometry picks from by each triangle's sub-material index.
#include "interface/commands/MaterialMessages.h"
#include "materials/Material.h"

#include <vector>

namespace Orvex {

class MultiSubMaterial final : public NestingMaterial {
public:
    // One entry per address, in message order; an address that names no material gives an
    // entry without one.
    MultiSubMaterial(const Interface::Materials::MultiSub& message, const NodeTable& nodeTable);

    std::uint64_t GetSubMaterialCount() const override { return subMaterials_.size(); }
    // Entry index modulo the count; null for an entry without a material.
    Material* GetSubMaterial(std::uint64_t index) const override;
    bool AnyPartEmits(unsigned levels) const override;
    // Another multi-sub material with other targets or another order: its list (SceneChanged).
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

private:
    void DropParts() override { subMaterials_.clear(); }

    std::vector<SceneNodeRef<Material>> subMaterials_;
};

} // namespace Orvex
