/*
 * Buffers memory events in a fixed-size table and appends them to a text file in batches. The free
 * functions build signed records and pass them to one shared profile, whose Record opens the file
 * on first use and writes whenever the table fills; the destructor writes the remainder.
 */
#include "foundation/MemoryProfile.h"

#include <algorithm>
#include <cinttypes>

namespace Orvex {

void WriteProfileRecord(std::FILE* file, const MemoryProfileRecord& record) {
  // A count outside the frame table would read past it.
  const std::int32_t count = std::clamp(record.frames.count, 0, StackFrames::Capacity);
  std::fprintf(file, "%" PRIi32 ",%" PRIi32 ",%" PRIi64 ",%" PRIi32, record.kind, record.tag, record.amount, count);
  for (std::int32_t i = 0; i < count; ++i) std::fprintf(file, ",%" PRIu64, record.frames.frames[i]);
  std::fputs("\n", file);
}

MemoryProfile::MemoryProfile(std::string path) : path(std::move(path)) {}

MemoryProfile::~MemoryProfile() { Write(); }

void MemoryProfile::Record(const MemoryProfileRecord& record) {
  // Open and Write take no lock themselves and rely on this one when called from here.
  const std::lock_guard guard(lock);
  // The table keeps its full size after Open, so a failed fopen is not tried again.
  if (table.empty()) Open();
  table[count++] = record;
  if (count == Capacity) {
    Write();
    // Restarting at 0 keeps the next store inside the table and stops these records from being
    // written twice.
    count = 0;
  }
}

void MemoryProfile::Open() {
  table.assign(Capacity, MemoryProfileRecord{});
  count = 0;
  file.reset(std::fopen(path.c_str(), "w"));
}

void MemoryProfile::Write() {
  if (!file) return;
  for (std::size_t i = 0; i < count; ++i) WriteProfileRecord(file.get(), table[i]);
  std::fflush(file.get());
}

MemoryProfile& GetMemoryProfile() {
  static MemoryProfile profile("orvex_memprofile.txt");
  return profile;
}

void RecordAllocation(std::uint64_t size, std::int32_t tag, const StackFrames& frames) {
  GetMemoryProfile().Record({MemoryProfileRecord::Allocation, tag, static_cast<std::int64_t>(size), frames});
}

void RecordRelease(std::uint64_t size, std::int32_t tag, const StackFrames& frames) {
  // Releases carry a negative amount, so summing the amounts gives the net change.
  GetMemoryProfile().Record({MemoryProfileRecord::Release, tag, -static_cast<std::int64_t>(size), frames});
}

void RecordMemoryProfileEntry(const MemoryProfileRecord& record) { GetMemoryProfile().Record(record); }

}  // namespace Orvex
