/*
 * Answers memory questions by asking the platform layer and turning a failed query into zeros.
 * Total memory and the limit derived from it are cached for the process, while the other figures
 * are queried afresh on each call.
 */
#include "foundation/MemoryQueries.h"

#include "foundation/Logstream.h"
#include "platform/ProcessInfo.h"

namespace Orvex {

std::uint64_t EnsureTotalPhysicalMemory() {
  // Initialised once even with concurrent callers; a failed first query leaves 0 for good, and the
  // automatic limit is then 0 too.
  static const std::uint64_t total = [] {
    const auto memory = platform::QuerySystemMemory();
    return memory ? memory->totalPhysical : 0;
  }();
  return total;
}

// Dividing first avoids overflow and rounds down: 10 gives 2 * 3 = 6.
std::uint64_t AutoMemoryLimitFor(std::uint64_t totalPhysical) { return totalPhysical / 4 * 3; }

std::uint64_t GetAutoMemoryLimit() {
  static const std::uint64_t limit = AutoMemoryLimitFor(EnsureTotalPhysicalMemory());
  return limit;
}

// One query supplies both values, so they belong to the same moment.
std::pair<std::uint64_t, std::uint64_t> GetAvailableMemory() {
  const auto memory = platform::QuerySystemMemory();
  if (!memory) return {0, 0};
  return {memory->availablePhysical, memory->availableVirtual};
}

std::uint64_t GetAvailablePhysicalMemory() { return GetAvailableMemory().first; }

std::uint64_t GetAvailableVirtualMemory() { return GetAvailableMemory().second; }

std::uint64_t GetWorkingSetSize() {
  const auto memory = platform::QueryProcessMemory();
  return memory ? memory->workingSet : 0;
}

std::uint64_t GetPeakWorkingSetSize() {
  const auto memory = platform::QueryProcessMemory();
  return memory ? memory->peakWorkingSet : 0;
}

void LogMemoryUsage(const std::string& label) {
  const auto memory = platform::QueryProcessMemory();
  if (!memory) return;
  GetLogstream() << label << ": " << memory->workingSet << " / " << memory->peakWorkingSet << std::endl;
}

}  // namespace Orvex
