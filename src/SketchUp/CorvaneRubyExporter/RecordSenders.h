#pragma once
// Builders of single records, each pushed at once into the interface they are given.
// Failures of the push pass to the caller.
#include <cstdint>
#include <memory>

#include "interface/OrvexInterface.h"
#include "interface/commands/FieldBlocks.h"

namespace Orvex {

// Shares the typed record's ownership as the protocol's base.
template <class Record>
std::shared_ptr<Interface::Subclassable> MessagePtrFrom(const std::shared_ptr<Record>& record) {
  return record;
}

void SendSetActiveCamera(OrvexInterface& interface, std::int32_t address);
void SendSetTransform(OrvexInterface& interface, std::int32_t address, const Interface::Transform4x3& transform);
void SendSetParent(OrvexInterface& interface, std::int32_t parent, std::int32_t child);
void SendEndOfData(OrvexInterface& interface);
void SendClearScene(OrvexInterface& interface);

}  // namespace Orvex
