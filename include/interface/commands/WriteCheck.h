#pragma once
// A message that cannot be written is refused before any of its bytes, type index included,
// reaches the stream: SerializeMessage calls CheckWritable (found by argument-dependent lookup)
// first. Every message passes but those that overload it.

namespace Orvex::Interface {

template <class Message>
void CheckWritable(const Message&) {}

}  // namespace Orvex::Interface
