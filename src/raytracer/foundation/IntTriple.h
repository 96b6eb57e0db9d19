#pragma once
// Three int32 values as a hash key.
#include <cstdint>
#include <cstddef>

namespace Orvex::Profiler {

struct IntTriple {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t third = 0;

  bool operator==(const IntTriple&) const = default;
};

// hash_combine of the three values, in order, from a seed of 0.
struct IntTripleHash {
  std::uint64_t operator()(const IntTriple& key) const;
};

}  // namespace Orvex::Profiler
