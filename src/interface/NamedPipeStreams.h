#pragma once
// The two buffered streams of a socket connection. Each keeps a 4096-byte buffer so that the
// per-field transfers of the serialiser touch the system only once per buffer.
#include <array>
#include <cstddef>
#include <cstdint>

#include "interface/OrvexIO.h"
#include "platform/SocketCancel.h"
#include "platform/SocketFd.h"

namespace Orvex {

inline constexpr std::size_t PipeBufferSize = 4096;

class NamedPipeInput final : public OrvexInput {
 public:
  NamedPipeInput(const platform::UniqueFd& connection, const platform::CancelEvent& cancel)
      : connection_(connection), cancel_(cancel) {}

  // Copies from the buffer; refills it with one receive at a time while bytes are missing.
  // The rest of a request of at least a buffer's size is received into `buffer` directly.
  void transfer(void* buffer, std::size_t size) override;

  std::size_t Available() const { return available_; }
  void Discard() { cursor_ = available_ = 0; }

 private:
  void Refill();
  // What one receive delivers, 1 to `size` bytes.
  std::size_t Receive(void* buffer, std::size_t size);

  const platform::UniqueFd& connection_;
  const platform::CancelEvent& cancel_;
  std::size_t cursor_ = 0;
  std::size_t available_ = 0;
  std::array<std::uint8_t, PipeBufferSize> buffer_;
};

class NamedPipeOutput final : public OrvexOutput {
 public:
  NamedPipeOutput(const platform::UniqueFd& connection, const platform::CancelEvent& cancel)
      : connection_(connection), cancel_(cancel) {}

  // Copies into the buffer, sending the buffer whenever it must make room. Whole buffers'
  // worth of a large transfer are sent from `buffer` directly; only the rest is copied.
  void transfer(const void* buffer, std::size_t size) override;
  // Sends every buffered byte. On failure the buffered bytes are dropped: they can reach no
  // one, and must not reach the next client.
  void Send();

  std::size_t Buffered() const { return used_; }
  void Discard() { used_ = 0; }

 private:
  void SendFrom(const void* bytes, std::size_t size) const;

  const platform::UniqueFd& connection_;
  const platform::CancelEvent& cancel_;
  std::size_t used_ = 0;
  std::array<std::uint8_t, PipeBufferSize> buffer_;
};

}  // namespace Orvex
