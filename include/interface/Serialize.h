#pragma once
// Reading and writing whole messages: the field visitor of FieldCode.h dispatched by type index.
#include <memory>

#include "interface/OrvexIO.h"
#include "interface/Subclassable.h"

namespace Orvex::Interface {

// The fields of the message's class, in wire order. The stream stands right after the
// message's type index. Throws StreamDesync for an index that names no class.
void SerializeFields(Subclassable& message, OrvexInput& stream);
void SerializeFields(Subclassable& message, OrvexOutput& stream);

// The int32 type index, then the fields. Reading fills `holder` with a new message made from
// the received index.
void SerializeMessage(std::shared_ptr<Subclassable>& holder, OrvexInput& stream);
void SerializeMessage(const std::shared_ptr<Subclassable>& holder, OrvexOutput& stream);

}  // namespace Orvex::Interface
