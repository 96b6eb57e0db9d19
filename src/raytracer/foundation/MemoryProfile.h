#pragma once
// The memory profile: allocation and release records with their call stacks,
// buffered in a table and written as text lines when it fills and at exit.
#include "foundation/StackFrames.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Orvex {

struct MemoryProfileRecord {
  static constexpr std::int32_t Allocation = 0;
  static constexpr std::int32_t Release = 1;
  static constexpr std::int32_t Empty = -1;

  std::int32_t kind = Empty;
  std::int32_t tag = 0;
  std::int64_t amount = 0;
  StackFrames frames;
};

// One line: "kind,tag,amount,count" and ",address" for each filled frame.
void WriteProfileRecord(std::FILE* file, const MemoryProfileRecord& record);

class MemoryProfile {
public:
  static constexpr std::size_t Capacity = 16384;

  // Nothing is opened until the first record.
  explicit MemoryProfile(std::string path);
  // Writes what is still held, then closes the file.
  ~MemoryProfile();

  MemoryProfile(const MemoryProfile&) = delete;
  MemoryProfile& operator=(const MemoryProfile&) = delete;

  // Safe from several threads. A full table is written out and starts anew. When
  // the file cannot be opened, records are still kept and the writes do nothing.
  void Record(const MemoryProfileRecord& record);

private:
  void Open();
  void Write();

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  const std::string path;
  std::mutex lock;
  std::vector<MemoryProfileRecord> table;
  std::size_t count = 0;
  std::unique_ptr<std::FILE, FileCloser> file;
};

// The profile "orvex_memprofile.txt" in the current folder, closed at exit.
MemoryProfile& GetMemoryProfile();

void RecordAllocation(std::uint64_t size, std::int32_t tag, const StackFrames& frames);
void RecordRelease(std::uint64_t size, std::int32_t tag, const StackFrames& frames);
void RecordMemoryProfileEntry(const MemoryProfileRecord& record);

}  // namespace Orvex
