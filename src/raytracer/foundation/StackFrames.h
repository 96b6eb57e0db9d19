#pragma once
#include <cstdint>

namespace Orvex {

// A captured call stack: up to 32 code addresses, of which at most 31 are filled.
struct StackFrames {
  static constexpr std::int32_t Capacity = 32;
  static constexpr std::int32_t MaxFilled = 31;

  std::uint64_t frames[Capacity] = {};
  std::int32_t count = 0;
};

}  // namespace Orvex
