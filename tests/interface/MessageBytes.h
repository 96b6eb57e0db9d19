#pragma once
// Test support: the wire form of whole messages.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "interface/MemoryStreams.h"
#include "interface/Serialize.h"

namespace testing_support {

namespace message_index {
constexpr int Result = 18, StatusMessage = 19, ClearScene = 21, Filter = 22, SetName = 24, Commit = 35,
              EndOfData = 37, CancelRender = 47;
}

using MessageBytes = std::vector<std::uint8_t>;

// Default messages of the given types, one after another.
inline MessageBytes Encode(std::initializer_list<int> indices) {
  Orvex::MemoryOutput out;
  for (const int index : indices)
    Orvex::Interface::SerializeMessage(std::shared_ptr<Orvex::Interface::Subclassable>(Orvex::Interface::Subclassable::instantiate(index)), out);
  return out.Bytes();
}

// The four little-endian bytes of an int32, as a watchword or a type index.
inline MessageBytes Int32(std::int32_t value) {
  Orvex::MemoryOutput out;
  out.transfer(&value, sizeof value);
  return out.Bytes();
}

inline MessageBytes Joined(std::initializer_list<MessageBytes> parts) {
  MessageBytes all;
  for (const MessageBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace testing_support
