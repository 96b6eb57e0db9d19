/*
 * Hashes three integers by folding them one after another into a running seed, so the same values
 * in another order generally hash differently.
 */
#include "foundation/IntTriple.h"

namespace Orvex::Profiler {
namespace {

void Combine(std::uint64_t& seed, std::int32_t value) {
  // Widening through int64 sign-extends negative values.
  const auto v = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  seed ^= v + 0x9E3779B9u + (seed << 6) + (seed >> 2);
}

}  // namespace

std::uint64_t IntTripleHash::operator()(const IntTriple& key) const {
  std::uint64_t seed = 0;
  Combine(seed, key.first);
  Combine(seed, key.second);
  Combine(seed, key.third);
  return seed;
}

}  // namespace Orvex::Profiler
