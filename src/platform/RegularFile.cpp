/*
 * RegularFile opens and checks a path once, then serves reads at explicit offsets; ReadRegularFile
 * builds on it to fetch a whole file. Failures are recorded as a problem and a text instead of
 * being thrown. The limit is tested against the size stated at opening and again against the bytes
 * that arrive, since the two can differ.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Whole multiples of 1048576 are shown in MB: 16777216 gives "16 MB", while 1500000 gives "1500000
// bytes".
std::string LimitText(std::size_t limit) {
  constexpr std::size_t Megabyte = std::size_t{1} << 20;
  if (limit >= Megabyte && limit % Megabyte == 0) return std::to_string(limit / Megabyte) + " MB";
  return std::to_string(limit) + " bytes";
}

}  // namespace

RegularFile::RegularFile(const std::filesystem::path& path) {
  // A look before opening spares a device the open's side effects; the check on the open
  // descriptor is what holds when the path changes in between.
  struct stat status {};
  // A failed stat is not reported here: the open below then normally fails too and supplies the
  // reason.
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    problem_ = FileReadProblem::NotAFile;
    why_ = KindOf(status.st_mode) + ", not a file";
    return;
  }
  // Without O_NONBLOCK opening a FIFO waits for a writer; a regular file ignores the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem_ = FileReadProblem::CannotOpen;
    why_ = std::strerror(errno);
    return;
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem_ = FileReadProblem::NotAFile;
    why_ = KindOf(status.st_mode) + ", not a file";
    ::close(fd);
    return;
  }
  // Set only after the checks, so IsOpen() implies a regular file, and the early returns leave the
  // destructor nothing to close.
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(status.st_size);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t RegularFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (fd_ < 0) return -1;
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // pread may return less than asked, so the loop goes on until the buffer is full or the file
    // ends. It leaves the descriptor's position alone, so reads do not depend on each other's
    // order.
    const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      // A signal interrupted the call before it read anything, so it is repeated. Any other error
      // discards the count read so far.
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

FileContent ReadRegularFile(const std::filesystem::path& path, std::size_t limit) {
  FileContent content;
  const RegularFile file(path);
  if (!file.IsOpen()) {
    content.problem = file.Problem();
    content.why = file.Why();
    return content;
  }
  const auto tooLarge = [&] {
    content.problem = FileReadProblem::TooLarge;
    content.why = "larger than " + LimitText(limit) + ", the most read from such a file";
    content.bytes = {};
  };
  // Refusing on the stated size avoids allocating a buffer for a file known to be too large.
  if (file.Size() > limit) {
    tooLarge();
    return content;
  }
  // This relies on errno still being the one from the failed read, so it must be called directly
  // after ReadAt.
  const auto failed = [&] {
    content.problem = FileReadProblem::ReadFailed;
    content.why = std::strerror(errno);
    content.bytes = {};
  };
  std::string& bytes = content.bytes;
  bytes.resize(static_cast<std::size_t>(file.Size()));
  const std::int64_t first = file.ReadAt(0, bytes.data(), bytes.size());
  if (first < 0) {
    failed();
    return content;
  }
  std::size_t done = static_cast<std::size_t>(first);
  // The file became shorter after it was opened; what was read counts as its whole content.
  if (done < bytes.size()) {
    bytes.resize(done);
    return content;
  }
  // A file may hold more than it stated (files under /proc state 0): reads go on until one
  // returns nothing.
  char step[16384];
  for (;;) {
    const std::int64_t got = file.ReadAt(done, step, sizeof step);
    if (got < 0) {
      failed();
      return content;
    }
    if (got == 0) return content;
    // done never exceeds limit, so the subtraction cannot wrap. With a limit of 100 and 90 bytes
    // held, 10 more are accepted; a single byte after that is refused.
    if (static_cast<std::uint64_t>(got) > limit - done) {
      tooLarge();
      return content;
    }
    bytes.append(step, static_cast<std::size_t>(got));
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace platform
