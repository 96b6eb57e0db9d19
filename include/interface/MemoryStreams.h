#pragma once
// Protocol streams over bytes in memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "interface/OrvexIO.h"

namespace Orvex {

// Reads from a byte range that outlives it; running past its end throws OrvexIOException.
class MemoryInput final : public OrvexInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  void transfer(void* buffer, std::size_t size) override;

  std::size_t Remaining() const { return bytes_.size() - position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Collects everything written to it.
class MemoryOutput final : public OrvexOutput {
 public:
  void transfer(const void* buffer, std::size_t size) override;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace Orvex
