#pragma once
// One material on the front of a surface and another on its back; geometry asks it for the
// material of the side that was hit.
#include "interface/commands/MaterialMessages.h"
#include "materials/Material.h"

#include <vector>

namespace Orvex {

class DoubleSidedMaterial final : public NestingMaterial {
public:
    // A side whose address names no material has none.
    DoubleSidedMaterial(const Interface::Materials::DoubleSided& message, const NodeTable& nodeTable);

    Material* GetFrontMaterial() const override { return Side(0); }
    Material* GetBackMaterial() const override { return Side(1); }
    bool AnyPartEmits(unsigned levels) const override;
    // Another double-sided material: takes over the sides that differ (SceneChanged).
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

private:
    void DropParts() override { sides_.clear(); }
    Material* Side(std::size_t i) const { return i < sides_.size() ? sides_[i].Get() : nullptr; }

    // Front, then back; empty once deleted.
    std::vector<SceneNodeRef<Material>> sides_;
};

// The material at an address, or none.
Material* FindMaterial(const NodeTable& nodeTable, std::int32_t address);

} // namespace Orvex
