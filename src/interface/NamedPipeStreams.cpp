/*
 * Moves bytes between callers and the socket through one fixed buffer per direction. Input refills
 * its buffer when it runs dry; output collects bytes until room is short or Send is called, so a
 * written message may stay here until then. Both turn a cancelled or failed socket call into an
 * exception through ThrowFor.
 */
#include "interface/NamedPipeStreams.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "interface/ProtocolErrors.h"
#include "platform/SocketStream.h"

namespace Orvex {
namespace {

[[noreturn]] void ThrowFor(platform::SocketStatus status) {
  if (status == platform::SocketStatus::Cancelled) throw UserCancelledException();
  throw OrvexIOException();
}

}  // namespace

void NamedPipeInput::transfer(void* buffer, std::size_t size) {
  auto* next = static_cast<std::uint8_t*>(buffer);
  for (;;) {
    // With 100 bytes buffered, a request for 5000 copies those 100 and receives the other 4900
    // directly. A request for 3000 leaves 2900, less than a buffer, so Refill runs and the loop
    // copies again.
    const std::size_t step = std::min(size, available_);
    if (step != 0) {
      std::memcpy(next, buffer_.data() + cursor_, step);
      cursor_ += step;
      available_ -= step;
      next += step;
      size -= step;
    }
    if (size == 0) return;
    if (size < buffer_.size()) {
      Refill();
      continue;
    }
    // Bulk payloads go straight to their destination.
    const platform::SocketResult result = platform::ReceiveAll(connection_.Get(), next, size, &cancel_);
    if (result.status != platform::SocketStatus::Done) ThrowFor(result.status);
    return;
  }
}

std::size_t NamedPipeInput::Receive(void* buffer, std::size_t size) {
  const platform::SocketResult result = platform::ReceiveSome(connection_.Get(), buffer, size, &cancel_);
  if (result.status != platform::SocketStatus::Done) ThrowFor(result.status);
  return result.bytes;
}

void NamedPipeInput::Refill() {
  // Runs only once the buffer is empty, so if Receive throws, available_ is still 0 and no old
  // byte is read twice.
  available_ = Receive(buffer_.data(), buffer_.size());
  cursor_ = 0;
}

void NamedPipeOutput::transfer(const void* buffer, std::size_t size) {
  const auto* next = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    // Buffered bytes must leave before any direct send below, or the stream would be out of order.
    if (buffer_.size() - used_ < size && used_ > 0) Send();
    if (used_ == 0 && size >= buffer_.size()) {
      // Whole buffers' worth leave straight from the caller's memory; the rest is kept.
      const std::size_t whole = size - size % buffer_.size();
      SendFrom(next, whole);
      next += whole;
      size -= whole;
      continue;
    }
    const std::size_t step = std::min(buffer_.size() - used_, size);
    std::memcpy(buffer_.data() + used_, next, step);
    used_ += step;
    next += step;
    size -= step;
  }
}

void NamedPipeOutput::Send() {
  if (used_ == 0) return;
  // used_ is cleared before sending, so a throw leaves the buffer empty.
  const std::size_t buffered = std::exchange(used_, 0);
  SendFrom(buffer_.data(), buffered);
}

void NamedPipeOutput::SendFrom(const void* bytes, std::size_t size) const {
  const platform::SocketResult result = platform::SendAll(connection_.Get(), bytes, size, &cancel_);
  if (result.status != platform::SocketStatus::Done) ThrowFor(result.status);
}

}  // namespace Orvex
