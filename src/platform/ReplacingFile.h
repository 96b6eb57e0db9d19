#pragma once
// A new file written beside its target and renamed over it only once it is complete, so a
// failure never leaves a partial file or destroys the previous one.
#include <sys/types.h>

#include <filesystem>
#include <system_error>

namespace platform {

class ReplacingFile {
 public:
  // 0666 less the process's umask: the mode of an ordinary new file.
  static mode_t UsualNewFileMode();

  // Creates the temporary file (".<name>.XXXXXX" in the target's folder); check Opened(). It
  // takes the target's mode when the target exists, else `newFileMode`.
  explicit ReplacingFile(std::filesystem::path target, mode_t newFileMode = UsualNewFileMode());
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  bool Opened() const { return !temporary_.empty(); }
  std::error_code OpenError() const { return openError_; }
  // Where to write; it exists, empty, with the target's mode, or for a new file the mode an
  // ordinary new file gets (0666 less the process's umask), while Opened().
  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  const std::filesystem::path& Target() const { return target_; }

  // Flushes the written temporary file to disk and renames it over the target.
  std::error_code Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::error_code openError_;
  bool committed_ = false;
};

}  // namespace platform
