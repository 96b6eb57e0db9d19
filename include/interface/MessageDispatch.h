/*
 * Forwards both apply overloads to Dispatch, which casts the message to the class its typeIndex
 * selects.
 */
#pragma once
// Subclassable::apply over the protocol's 64 message classes.
#include "interface/Dispatch.h"
#include "interface/commands/MessageTypeList.h"

namespace Orvex::Interface::Subclassable_Detail {

template <class Visitor>
decltype(auto) Subclassable::apply(Visitor&& visitor) {
  return Dispatch<MessageTypeList>::Apply(*this, visitor);
}

template <class Visitor>
decltype(auto) Subclassable::apply(Visitor&& visitor) const {
  // *this is const here, so the visitor must accept const references to the message classes.
  return Dispatch<MessageTypeList>::Apply(*this, visitor);
}

}  // namespace Orvex::Interface::Subclassable_Detail
