/*
 * Collects protocol records in a vector and sends them later in the order they were added. The Add
 * and Clear methods only append, and both send methods leave the list as it is, so it can be sent
 * again. They differ in the way out and in whether a pipe failure ends the sending.
 */
#include "CorvaneRubyExporter/RecordList.h"

#include "CorvaneRubyExporter/RubyExporter.h"
#include "interface/ProtocolErrors.h"
#include "interface/commands/SceneStructureMessages.h"

namespace Orvex {
namespace {

RecordList::Record MakeSetMap(std::int32_t node, std::uint32_t slot, std::optional<std::int32_t> map, float amount) {
  auto record = std::make_shared<Interface::SetMap>();
  record->address = node;
  record->slot = slot;
  // -1 names no map: the slot is emptied.
  if (map && *map != -1) record->map = static_cast<std::uint32_t>(*map);
  record->amount = amount;
  return record;
}

}  // namespace

void RecordList::Add(Record record) { records_.push_back(std::move(record)); }

// The order matters to the receiver: the map's own record goes ahead of the two records that refer
// to it by address.
void RecordList::AddMap(std::int32_t node, std::int32_t mapAddress, Record map, std::uint32_t slot, float amount) {
  Add(std::move(map));
  auto parent = std::make_shared<Interface::SetParent>();
  parent->parent = 0;
  parent->child = mapAddress;
  Add(parent);
  Add(MakeSetMap(node, slot, mapAddress, amount));
}

void RecordList::ClearMapSlot(std::int32_t node, std::uint32_t slot) { Add(MakeSetMap(node, slot, std::nullopt, 0)); }

void RecordList::ClearMapSlots(std::int32_t node, const std::vector<std::uint32_t>& slots) {
  for (const std::uint32_t slot : slots) ClearMapSlot(node, slot);
}

void RecordList::SendAll(OrvexInterface& interface) const {
  for (const Record& record : records_) {
    try {
      interface.Push(record);
    } catch (const OrvexIOException&) {
      // One record lost; the others may still arrive.
    }
  }
}

void RecordList::SendAllThroughExporter() const {
  // No failure is caught here, so the records after a failed one are not sent.
  for (const Record& record : records_) GetExporter().Send(record);
}

}  // namespace Orvex
