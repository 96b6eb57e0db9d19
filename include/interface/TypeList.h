#pragma once
// The compile-time list of message classes. A class's type index is its position in the list,
// counted from 1; position 0 is the marker "no message type".
//
// The protocol's list is `Orvex::Interface::MessageTypeList` in interface/commands/MessageTypeList.h:
//
//   using MessageTypeList = TypeList<DuplicatePolygonMesh, EmissivePolygonMesh, ..., StatusMessage,
//                                    ReservedSlot, ClearScene, ..., Maps::SketchUpBackground>;
//
// with `ReservedSlot` at position 20, which names no message and can be neither created nor
// dispatched.
#include <cstddef>

namespace Orvex::Interface {

template <class... Types>
struct TypeList {
  static constexpr std::size_t size = sizeof...(Types);
};

struct ReservedSlot {};

}  // namespace Orvex::Interface
