#pragma once
// Builds and checks protocol bytes in tests.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "interface/FieldCode.h"
#include "interface/MemoryStreams.h"

namespace wire {

using Bytes = std::vector<std::uint8_t>;

// Appends the little-endian bytes of each value.
class Builder {
 public:
  template <class T>
  Builder& Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t at = bytes_.size();
    bytes_.resize(at + sizeof(T));
    std::memcpy(bytes_.data() + at, &value, sizeof(T));
    return *this;
  }
  Builder& Raw(std::initializer_list<std::uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw);
    return *this;
  }
  Bytes Done() const { return bytes_; }

 private:
  Bytes bytes_;
};

template <class... F>
Bytes Write(F&... fields) {
  Orvex::MemoryOutput out;
  Orvex::Interface::FieldIO<Orvex::OrvexOutput> io(out);
  io(fields...);
  return out.Bytes();
}

// Reads the fields and returns how many bytes were left unread.
template <class... F>
std::size_t Read(const Bytes& bytes, F&... fields) {
  Orvex::MemoryInput in(bytes);
  Orvex::Interface::FieldIO<Orvex::OrvexInput> io(in);
  io(fields...);
  return in.Remaining();
}

}  // namespace wire
