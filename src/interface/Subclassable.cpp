/*
 * Creates an empty message object from a type index by way of a table built at compile time from
 * MessageTypeList. The entry order must match the indices that travel on the stream.
 */
#include "interface/Subclassable.h"

#include <array>
#include <type_traits>

#include <boost/current_function.hpp>

#include "interface/ProtocolErrors.h"
#include "interface/commands/MessageTypeList.h"

namespace Orvex::Interface::Subclassable_Detail {
namespace {

using Creator = std::unique_ptr<Subclassable> (*)();

// The marker at 0 and the reserved slot name no class: nothing is ever created for them.
[[noreturn]] std::unique_ptr<Subclassable> Refuse() { throw StreamDesync(); }

template <class T>
std::unique_ptr<Subclassable> Create() {
  // A reserved slot still fills its place in the table, so the classes after it keep their
  // indices.
  if constexpr (std::is_same_v<T, ReservedSlot>) {
    Refuse();
  } else {
    return std::make_unique<T>();
  }
}

template <class... T>
constexpr std::array<Creator, sizeof...(T) + 1> CreatorTable(TypeList<T...>) {
  // Entry 0 refuses, so the first listed class is at 1 and n listed types give n + 1 entries.
  return {&Refuse, &Create<T>...};
}

constexpr auto creators = CreatorTable(MessageTypeList{});

}  // namespace

std::unique_ptr<Subclassable> Subclassable::instantiate(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= creators.size())
    ThrowLocated(StreamDesync(), BOOST_CURRENT_FUNCTION, "include\\interface\\commands\\Subclass", 255);
  return creators[static_cast<std::size_t>(index)]();
}

}  // namespace Orvex::Interface::Subclassable_Detail
