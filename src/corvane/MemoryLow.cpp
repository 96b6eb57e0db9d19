/*
 * Checks available memory against two limits; the presence test comes first so that missing
 * figures are not dereferenced.
 */
#include "corvane/MemoryLow.h"

namespace Orvex {

bool IsMemoryLow(const std::optional<platform::SystemMemory>& memory) {
  return !memory || memory->availablePhysical < LowPhysicalMemoryBytes ||
         memory->availableVirtual < LowVirtualMemoryBytes;
}

bool IsMemoryLow() { return IsMemoryLow(platform::QuerySystemMemory()); }

}  // namespace Orvex
