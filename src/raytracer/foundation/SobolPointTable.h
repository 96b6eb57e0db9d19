#pragma once
// 65536 two-dimensional Sobol points with both coordinates in [-0.5, 0.5], built once at
// start-up and read by any worker afterwards (area-light sample positions).
#include "foundation/Vector.h"

#include <cstdint>
#include <optional>

namespace Orvex {

// (Re)fills the table from a Sobol sequence seeded with the seed when given, else the
// clock. Call before any reader starts.
void BuildSobolPointTable(std::optional<std::uint32_t> seed);

// Pair (start + i) mod 65536; a user draws its start once and walks i = 0, 1, 2 ...
// The table is built from the clock on first use when start-up has not built it.
Vector2 SobolPointPair(std::uint16_t start, std::uint16_t i);

}  // namespace Orvex
