/*
 * Each function fills one record and pushes it at once, keeping nothing, so the receiver gets the
 * records in the order of the calls.
 */
#include "CorvaneRubyExporter/RecordSenders.h"

#include "interface/commands/CommandMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace Orvex {

void SendSetActiveCamera(OrvexInterface& interface, std::int32_t address) {
  auto record = std::make_shared<Interface::SetActiveCamera>();
  record->address = address;
  // Push takes the protocol's base type, so the typed pointer is converted and shares the same
  // record.
  interface.Push(MessagePtrFrom(record));
}

void SendSetTransform(OrvexInterface& interface, std::int32_t address, const Interface::Transform4x3& transform) {
  auto record = std::make_shared<Interface::SetTransform>();
  record->address = address;
  record->transform = transform;
  interface.Push(MessagePtrFrom(record));
}

void SendSetParent(OrvexInterface& interface, std::int32_t parent, std::int32_t child) {
  auto record = std::make_shared<Interface::SetParent>();
  record->parent = parent;
  record->child = child;
  interface.Push(MessagePtrFrom(record));
}

// This record and ClearScene get no fields filled in; their type alone is the message.
void SendEndOfData(OrvexInterface& interface) { interface.Push(std::make_shared<Interface::EndOfData>()); }

void SendClearScene(OrvexInterface& interface) { interface.Push(std::make_shared<Interface::ClearScene>()); }

}  // namespace Orvex
