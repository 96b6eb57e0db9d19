#pragma once
// Base classes of every protocol message. A message's class is known only by its type index:
// everything that differs by class is a visitor dispatched on that index (apply), never a
// virtual call.
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

#include "interface/MessageTypeRegistry.h"

namespace Orvex::Interface {

namespace Subclassable_Detail {

class Subclassable {
 public:
  virtual ~Subclassable() = default;

  // A new message of the class with `index`, holding that class's defaults. Throws
  // StreamDesync for 0, the reserved 20, and (with its throw site) for indices outside 0 to 64.
  static std::unique_ptr<Subclassable> instantiate(std::int32_t index);

  // Calls visitor(message) with the message as its concrete class; throws StreamDesync for an
  // index that names no class. Defined in interface/MessageDispatch.h.
  template <class Visitor>
  decltype(auto) apply(Visitor&& visitor);
  template <class Visitor>
  decltype(auto) apply(Visitor&& visitor) const;

  // 1 to 64 in every constructed message; 0 names no class.
  std::int32_t typeIndex;

 protected:
  explicit Subclassable(std::int32_t index) : typeIndex(index) {}
  Subclassable(const Subclassable&) = default;
  Subclassable& operator=(const Subclassable&) = default;
};

}  // namespace Subclassable_Detail

using Subclassable_Detail::Subclassable;

// Base of a message class T that neither creates nor replaces a scene node.
template <class T>
class Subclass : public Subclassable {
 protected:
  Subclass() : Subclassable(MessageTypeRegistry::Instance().IndexOf(typeid(T))) {}
};

// The scene node that a record creates or changes; -1 means none.
class Addressable {
 public:
  Addressable() = default;
  explicit Addressable(std::int32_t nodeAddress) : address(nodeAddress) {}
  Addressable(const Addressable&) = default;
  Addressable& operator=(const Addressable&) = default;
  virtual ~Addressable() = default;

  std::int32_t address = -1;
};

// Base of a message class T that creates or replaces a scene node.
template <class T>
class AddressableSubclass : public Subclass<T>, public Addressable {
 protected:
  AddressableSubclass() = default;
  explicit AddressableSubclass(const Addressable& node) : Addressable(node) {}
};

// Base of a message class T that sets one attribute of an existing node.
template <class T, class V>
class SetAttribute : public Subclass<T> {
 public:
  SetAttribute() = default;
  SetAttribute(std::int32_t nodeAddress, V attribute) : address(nodeAddress), value(std::move(attribute)) {}

  std::int32_t address = -1;
  V value{};
};

template <class Io, class T, class V>
void Fields(Io& io, SetAttribute<T, V>& message) {
  io(message.address, message.value);
}

}  // namespace Orvex::Interface
