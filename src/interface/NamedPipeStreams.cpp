#include "interface/NamedPipeStreams.h"

#include <algorithm>
#include <cstring>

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
    const std::size_t step = std::min(size, available_);
    if (step != 0) {
      std::memcpy(next, buffer_.data() + cursor_, step);
      cursor_ += step;
      available_ -= step;
      next += step;
      size -= step;
    }
    if (size == 0) return;
    Refill();
  }
}

void NamedPipeInput::Refill() {
  const platform::SocketResult result = platform::ReceiveSome(connection_.Get(), buffer_.data(), buffer_.size(), &cancel_);
  if (result.status != platform::SocketStatus::Done) ThrowFor(result.status);
  cursor_ = 0;
  available_ = result.bytes;
}

void NamedPipeOutput::transfer(const void* buffer, std::size_t size) {
  const auto* next = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    if (buffer_.size() - used_ < size && used_ > 0) Send();
    const std::size_t step = std::min(buffer_.size() - used_, size);
    std::memcpy(buffer_.data() + used_, next, step);
    used_ += step;
    next += step;
    size -= step;
  }
}

void NamedPipeOutput::Send() {
  if (used_ == 0) return;
  const platform::SocketResult result = platform::SendAll(connection_.Get(), buffer_.data(), used_, &cancel_);
  used_ = 0;
  if (result.status != platform::SocketStatus::Done) ThrowFor(result.status);
}

}  // namespace Orvex
