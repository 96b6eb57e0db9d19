/*
 * Gives each class in MessageTypeList its position there, counted from 1, so that a typeid can be
 * turned into a type index.
 */
#include "interface/MessageTypeRegistry.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <boost/mpl/void.hpp>

#include "interface/commands/MessageTypeList.h"

namespace Orvex::Interface {
namespace {

// The fold pairs the first listed type with 0 + 1 = 1, because 0 belongs to the void_ marker. For
// a repeated type, emplace keeps the first index.
template <class... T, std::size_t... I>
void Register(std::map<SortableTypeInfo, std::int32_t>& indices, TypeList<T...>, std::index_sequence<I...>) {
  (indices.emplace(SortableTypeInfo(typeid(T)), static_cast<std::int32_t>(I + 1)), ...);
}

}  // namespace

MessageTypeRegistry::MessageTypeRegistry() {
  indices_.emplace(SortableTypeInfo(typeid(boost::mpl::void_)), 0);
  Register(indices_, MessageTypeList{}, std::make_index_sequence<MessageTypeList::size>{});
}

const MessageTypeRegistry& MessageTypeRegistry::Instance() {
  // Built once on first use, even when several threads arrive together.
  static const MessageTypeRegistry registry;
  return registry;
}

std::int32_t MessageTypeRegistry::IndexOf(const std::type_info& type) const {
  const auto found = indices_.find(SortableTypeInfo(type));
  if (found == indices_.end())
    throw std::logic_error(std::string("MessageTypeRegistry::IndexOf: not a message class: ") + type.name());
  return found->second;
}

}  // namespace Orvex::Interface
