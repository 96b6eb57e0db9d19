#pragma once
// Test support: paths that name something other than a readable file of sensible size, for the
// tables of every reader of a path that came from outside.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ScratchFolder.h"

namespace testing_support {

struct NotAFileCase {
  const char* what;
  std::filesystem::path path;
};

// A folder, /dev/zero, a FIFO, an empty file and a sparse file of `oversize` bytes, made in
// `scratch` (the sparse file takes no disk space).
inline std::vector<NotAFileCase> NotAFileCases(const ScratchFolder& scratch, std::uint64_t oversize) {
  const std::filesystem::path folder = scratch / "folder.png";
  std::filesystem::create_directories(folder);
  const std::filesystem::path fifo = scratch / "fifo.png";
  ::mkfifo(fifo.c_str(), 0600);
  const std::filesystem::path empty = scratch / "empty.png";
  std::ofstream{empty};
  const std::filesystem::path huge = scratch / "huge.png";
  std::ofstream{huge};
  std::filesystem::resize_file(huge, oversize);
  return {{"a folder", folder},
          {"a device", "/dev/zero"},
          {"a FIFO", fifo},
          {"an empty file", empty},
          {"a file over the limit", huge}};
}

}  // namespace testing_support
