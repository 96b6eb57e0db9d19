#pragma once
// A material's maps as records: each texture or noise map with its SetParent and the SetMap
// that binds it to the material's slot, or a SetMap that empties the slot. A normal export
// numbers the maps from ClientItemIdCounter; the preview uses fixed ids and binds them to the
// preview scene's material.
#include <cstdint>
#include <memory>

#include "CorvaneRubyExporter/MaterialDescription.h"
#include "CorvaneRubyExporter/RecordList.h"
#include "interface/commands/MaterialMessages.h"

namespace Orvex {

// The address under which the preview scene sends the material under preview.
inline constexpr std::int32_t PreviewMaterialAddress = 0x1000B;

// Works on its own copy of the description.
RecordList ExportMaterialMaps(MaterialDescription description,
                              const std::shared_ptr<Interface::Materials::Kiv>& material, bool preview);
// Slots 25 (bump texture or noise) and 26 (reflective bump).
void ExportBumpMaps(RecordList& list, const MaterialDescription& description,
                    const std::shared_ptr<Interface::Materials::Kiv>& material, bool preview);

}  // namespace Orvex
