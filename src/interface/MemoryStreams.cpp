/*
 * Serves transfers from and to byte arrays in memory. A read longer than what remains throws
 * before copying, so the position stays where it was.
 */
#include "interface/MemoryStreams.h"

#include <cstring>

#include "interface/ProtocolErrors.h"

namespace Orvex {

void MemoryInput::transfer(void* buffer, std::size_t size) {
  if (size > Remaining()) throw OrvexIOException();
  if (size == 0) return;
  std::memcpy(buffer, bytes_.data() + position_, size);
  position_ += size;
}

void MemoryOutput::transfer(const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

}  // namespace Orvex
