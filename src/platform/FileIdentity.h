#pragma once
// Which file a path names at one moment: a file replaced under the same path (written anew and
// renamed into place, or rewritten) no longer matches the identity taken before.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Nothing when the path names no file that can be examined.
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& path);

}  // namespace platform
