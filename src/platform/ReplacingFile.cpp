/*
 * The constructor creates the temporary file and closes it again, leaving the caller to write
 * through TemporaryPath(). Commit, called once that writing is finished and flushed, syncs the
 * file and renames it. An empty temporary_ marks a failed opening, which Commit reports as its own
 * result.
 */
#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace platform {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// The umask without changing it (umask() itself sets it, which races with other threads).
mode_t ProcessUmask() {
  // Read once per process, so a later change of the umask goes unnoticed.
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    // The value is octal: "0022" gives 022, which makes the usual mode 0644.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return static_cast<mode_t>(022);
  }();
  return mask;
}

}  // namespace

mode_t ReplacingFile::UsualNewFileMode() { return 0666 & ~ProcessUmask(); }

ReplacingFile::ReplacingFile(std::filesystem::path target, mode_t newFileMode) : target_(std::move(target)) {
  // The same folder keeps both names on one file system, which rename requires.
  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
  std::string name = ".";
  name += target_.filename().string();
  name += ".XXXXXX";
  std::string pattern = (folder / name).string();
  // mkostemp replaces the X's in pattern itself, so pattern then holds the real name.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    openError_ = LastError();
    return;
  }
  struct stat existing{};
  // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky.
  const mode_t mode = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode;
  const bool modeSet = ::fchmod(fd, mode) == 0;
  ::close(fd);
  if (!modeSet) {
    openError_ = LastError();
    ::unlink(pattern.c_str());
    return;
  }
  temporary_ = pattern;
}

ReplacingFile::~ReplacingFile() {
  if (Opened() && !committed_) ::unlink(temporary_.c_str());
}

std::error_code ReplacingFile::Commit() {
  if (!Opened()) return openError_;
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  // Syncing comes before the rename, so that a crash cannot leave the target's name on data that
  // never reached the disk.
  const int synced = ::fsync(fd);
  const std::error_code syncError = synced != 0 ? LastError() : std::error_code{};
  ::close(fd);
  if (syncError) return syncError;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return LastError();
  // The temporary name is gone now, so the destructor must not unlink it.
  committed_ = true;
  return {};
}

}  // namespace platform
