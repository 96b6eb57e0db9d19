#pragma once
// Records gathered first and sent later, in the order they were added.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "interface/OrvexInterface.h"
#include "interface/Subclassable.h"

namespace Orvex {

class RecordList {
 public:
  using Record = std::shared_ptr<Interface::Subclassable>;

  void Add(Record record);
  // The map record, SetParent(0, map address) and SetMap(node, slot, map address, amount);
  // a map address of -1 binds no map.
  void AddMap(std::int32_t node, std::int32_t mapAddress, Record map, std::uint32_t slot, float amount);
  // SetMap(node, slot, no map, 0): empties the slot.
  void ClearMapSlot(std::int32_t node, std::uint32_t slot);
  void ClearMapSlots(std::int32_t node, const std::vector<std::uint32_t>& slots);

  // Pushes every record; a pipe failure of one record is dropped and the next one goes on.
  // Any other failure ends the loop and passes on.
  void SendAll(OrvexInterface& interface) const;
  // Sends every record through the exporter; the first failure passes on.
  void SendAllThroughExporter() const;

  const std::vector<Record>& Records() const { return records_; }

 private:
  std::vector<Record> records_;
};

}  // namespace Orvex
