#pragma once
// Reading a file whose path came from outside. Only a regular file is read: a folder, device,
// FIFO or socket is refused before its first byte, and a FIFO is never waited on. Sizes come
// from what the reads return, never from a seek, and a whole-file read stops at a stated limit.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

enum class FileReadProblem {
  None,
  CannotOpen,  // missing, not permitted, ...: another moment may find it
  NotAFile,    // a folder, device, FIFO or socket
  TooLarge,
  ReadFailed,
};

// A regular file open for reading, or why it is not.
class RegularFile {
 public:
  explicit RegularFile(const std::filesystem::path& path);
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  bool IsOpen() const { return fd_ >= 0; }
  FileReadProblem Problem() const { return problem_; }
  // Why it is not open, for a log line ("a folder, not a file"); empty when open.
  const std::string& Why() const { return why_; }
  // The size when it was opened.
  std::uint64_t Size() const { return size_; }

  // Reads up to `size` bytes at `offset`: the count read, short only at the end of the file,
  // or -1 on a read error.
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

 private:
  int fd_ = -1;
  FileReadProblem problem_ = FileReadProblem::None;
  std::string why_;
  std::uint64_t size_ = 0;
};

struct FileContent {
  FileReadProblem problem = FileReadProblem::None;
  std::string bytes;
  std::string why;  // empty when read

  explicit operator bool() const { return problem == FileReadProblem::None; }
};

// The whole file, refused as TooLarge when it holds more than `limit` bytes.
FileContent ReadRegularFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace platform
