#pragma once
// Dispatch on a message's type index over a type list: the visitor is called with the message
// as the class at that index. One bounds test and one indirect call; no virtual call.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "interface/ProtocolErrors.h"
#include "interface/Subclassable.h"
#include "interface/TypeList.h"

namespace Orvex::Interface {

template <class List>
struct Dispatch;

template <class First, class... Rest>
struct Dispatch<TypeList<First, Rest...>> {
  template <class Message, class Visitor>
  static decltype(auto) Apply(Message& message, Visitor& visitor) {
    using Result = std::invoke_result_t<Visitor&, Concrete<First, Message>&>;
    using Entry = Result (*)(Message&, Visitor&);
    static constexpr Entry table[] = {&Call<First, Message, Visitor, Result>,
                                      &Call<Rest, Message, Visitor, Result>...};

    const std::int32_t index = message.typeIndex;
    if (index == 0) throw StreamDesync("Subclassable::apply() called on invalid Subclassable");
    if (static_cast<std::uint32_t>(index) > std::size(table))
      throw StreamDesync("Subclassable::apply called on invalid Subclassable");
    return table[index - 1](message, visitor);
  }

 private:
  // The class at an index, as const as the message it is reached from.
  template <class T, class Message>
  using Concrete = std::conditional_t<std::is_const_v<Message>, const T, T>;

  template <class T, class Message, class Visitor, class Result>
  static Result Call(Message& message, Visitor& visitor) {
    if constexpr (std::is_same_v<T, ReservedSlot>) {
      throw StreamDesync("Subclassable::apply called on invalid Subclassable");
    } else {
      return visitor(static_cast<Concrete<T, Message>&>(message));
    }
  }
};

}  // namespace Orvex::Interface
