#pragma once
// The two lines the current render's view draws in the "Info" diagnostics mode.
#include <cstdint>
#include <string>
#include <utility>

namespace Orvex {

// "Total memory: " + the working set in MiB + "MB".
std::string TotalMemoryLine(std::uint64_t workingSetBytes);
// "Texture memory: " + MiB + "MB" from the counts of 16 KiB and of 64 KiB tiles; each product
// wraps at 32 bits, as the counters are 32-bit.
std::string TextureMemoryLine(std::pair<std::uint32_t, std::uint32_t> tileCounts);

}  // namespace Orvex
