#pragma once
// Folder listing and removal that never follow a symbolic link below the folder given, and
// so never leave it. The folder's own last component is not followed either: a link there
// is not a folder to list, and removing it removes the link.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

enum class EntryKind { RegularFile, Directory, Other };  // Other: links, devices, sockets, pipes

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  std::time_t lastWrite = 0;
};

// An open folder; its entries are read and removed relative to the open handle, so the
// folder cannot be swapped for a link between listing and removal.
class Folder {
 public:
  // Empty, with the reason in `error`, when `path` is missing, not a directory, or a link.
  static std::optional<Folder> Open(const std::filesystem::path& path, std::error_code& error);

  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Direct entries, without "." and "..".
  std::vector<FolderEntry> Entries(std::error_code& error) const;
  // Removes one entry; a directory goes with everything below it.
  std::error_code Remove(const std::string& name) const;

 private:
  explicit Folder(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes `path` with everything below it; a missing path is no error.
std::error_code RemoveTree(const std::filesystem::path& path);

}  // namespace platform
