#pragma once
// The type registry: the index of every message class is its position in MessageTypeList.
#include <cstdint>
#include <map>
#include <typeinfo>

namespace Orvex::Interface {

// Orders run-time type identities by the platform's type_info::before.
class SortableTypeInfo {
 public:
  explicit SortableTypeInfo(const std::type_info& type) : type_(&type) {}
  bool operator<(const SortableTypeInfo& other) const { return type_->before(*other.type_); }

 private:
  const std::type_info* type_;
};

class MessageTypeRegistry {
 public:
  // Built on first use; never changes afterwards.
  static const MessageTypeRegistry& Instance();

  // The index registered for `type`: 0 for the marker boost::mpl::void_, 1 to 64 for the
  // message classes. Throws std::logic_error for a class that is not in the list.
  std::int32_t IndexOf(const std::type_info& type) const;

 private:
  MessageTypeRegistry();

  std::map<SortableTypeInfo, std::int32_t> indices_;
};

}  // namespace Orvex::Interface
