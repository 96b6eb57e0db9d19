/*
 * Formats byte counts as whole mebibytes, where the shift by 20 bits drops the fraction.
 */
#include "corvane/StatisticsText.h"

namespace Orvex {

std::string TotalMemoryLine(std::uint64_t workingSetBytes) {
  return "Total memory: " + std::to_string(workingSetBytes >> 20) + "MB";
}

std::string TextureMemoryLine(std::pair<std::uint32_t, std::uint32_t> tileCounts) {
  const std::uint32_t small = tileCounts.first * 16384u;
  const std::uint32_t large = tileCounts.second * 65536u;
  // Each part is rounded down before adding: 63 small and 15 large tiles give 0MB.
  return "Texture memory: " + std::to_string((small >> 20) + (large >> 20)) + "MB";
}

}  // namespace Orvex
