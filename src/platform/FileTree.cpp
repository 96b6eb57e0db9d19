/*
 * Lists and removes directory entries through open descriptors, so that steps below the starting
 * folder name one component relative to its parent instead of resolving a whole path again. ListAt
 * reads one directory and RemoveAt recurses through it depth first. Folder puts both behind a
 * descriptor it owns, while RemoveTree opens the parent of its path and leaves the rest to
 * RemoveAt.
 */
#include "platform/FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// A trailing separator would make the kernel resolve a final symbolic link.
std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// O_NOFOLLOW makes the open fail on a final symbolic link, and O_DIRECTORY on anything that is not
// a directory.
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// Reads the entries of an open directory without consuming its descriptor.
std::vector<FolderEntry> ListAt(int fd, std::error_code& error) {
  std::vector<FolderEntry> entries;
  // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate.
  // The duplicate shares its read position with fd, hence the rewind below: a second listing would
  // otherwise start where the last one ended.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    error = LastError();
    return entries;
  }
  const std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(copy));
  if (!directory) {
    error = LastError();
    ::close(copy);
    return entries;
  }
  ::rewinddir(directory.get());
  errno = 0;
  while (const dirent* entry = ::readdir(directory.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat status{};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    const EntryKind kind = S_ISREG(status.st_mode)   ? EntryKind::RegularFile
                           : S_ISDIR(status.st_mode) ? EntryKind::Directory
                                                     : EntryKind::Other;
    entries.push_back({entry->d_name, kind, status.st_mtim.tv_sec});
    errno = 0;
  }
  if (errno != 0) error = LastError();
  return entries;
}

// Removes what `name` is in the directory `parent`; keeps going past failures and reports the first.
std::error_code RemoveAt(int parent, const std::string& name) {
  struct stat status{};
  if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? std::error_code() : LastError();
  if (!S_ISDIR(status.st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0 ? std::error_code() : LastError();

  const int fd = ::openat(parent, name.c_str(), DirectoryFlags);
  if (fd < 0) return LastError();  // replaced by a link or a file since the check: leave it
  std::error_code first;
  // The listing is complete before the first removal, so removing cannot disturb the reading. One
  // descriptor stays open for each level of depth.
  for (const FolderEntry& entry : ListAt(fd, first)) {
    const std::error_code error = RemoveAt(fd, entry.name);
    if (error && !first) first = error;
  }
  ::close(fd);
  // A directory that still holds an entry fails here too, but the earlier error from inside it is
  // the one kept.
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && !first) first = LastError();
  return first;
}

}  // namespace

std::optional<Folder> Folder::Open(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  const int fd = ::open(WithoutTrailingSeparator(path).c_str(), DirectoryFlags);
  if (fd < 0) {
    error = LastError();
    return std::nullopt;
  }
  return Folder(fd);
}

// The source is left with -1, which the destructor and the assignment skip, so a descriptor is
// closed only by its last owner.
Folder::Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<FolderEntry> Folder::Entries(std::error_code& error) const {
  error.clear();
  return ListAt(fd_, error);
}

std::error_code Folder::Remove(const std::string& name) const {
  // Only a single component is accepted: a '/' could lead through links, and ".." would leave the
  // folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::make_error_code(std::errc::invalid_argument);
  return RemoveAt(fd_, name);
}

std::error_code RemoveTree(const std::filesystem::path& path) {
  const std::filesystem::path target = WithoutTrailingSeparator(path);
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return std::make_error_code(std::errc::invalid_argument);
  // A bare name such as "cache" has no parent path, so it is removed relative to the current
  // directory.
  const std::filesystem::path parentPath = target.has_parent_path() ? target.parent_path() : ".";
  const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return errno == ENOENT ? std::error_code() : LastError();
  const std::error_code error = RemoveAt(parent, name);
  ::close(parent);
  return error;
}

}  // namespace platform
