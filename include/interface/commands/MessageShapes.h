#pragma once
// Message bases shared by several commands whose payload has the same shape.
#include <cstdint>

#include "interface/Subclassable.h"

namespace Orvex::Interface {

// A command with no payload: the type index alone.
template <class T>
class EmptyCommand : public Subclass<T> {};

template <class Io, class T>
void Fields(Io&, EmptyCommand<T>&) {}

// A command naming one existing node.
template <class T>
class AddressCommand : public Subclass<T> {
 public:
  std::int32_t address = -1;
};

template <class Io, class T>
void Fields(Io& io, AddressCommand<T>& message) {
  io(message.address);
}

}  // namespace Orvex::Interface
