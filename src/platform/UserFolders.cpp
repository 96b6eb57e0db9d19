/*
 * Finds folders by trying an environment variable first and a fixed or derived default second.
 * Values that are not absolute count as unset, so a relative path never comes from the
 * environment. Folders below the home folder go through BelowHome, which asks HomeFolder only when
 * the specific variable gives nothing. UserRuntimeFolder is the one function that touches the disk
 * to create or change something.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

// The freedesktop rules: unset, empty and relative values are ignored.
std::optional<std::filesystem::path> AbsoluteEnvironmentPath(const char* name) {
  const char* const value = std::getenv(name);
  if (value == nullptr || *value == '\0' || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// The first absolute entry of a colon-separated list such as $XDG_DATA_DIRS.
std::optional<std::filesystem::path> FirstListedPath(const char* name) {
  const char* const value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string_view list(value);
  std::size_t at = 0;
  // Empty and relative entries are passed over. For ":/a" the first entry is empty and at becomes
  // 1, then "/a" is returned. After the last entry at is size + 1, which ends the loop.
  while (at <= list.size()) {
    const std::size_t end = std::min(list.find(':', at), list.size());
    const std::string_view entry = list.substr(at, end - at);
    if (!entry.empty() && entry.front() == '/') return std::filesystem::path(entry);
    at = end + 1;
  }
  return std::nullopt;
}

std::filesystem::path HomeFolder() {
  if (auto home = AbsoluteEnvironmentPath("HOME")) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, hence the default size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives result 0 with found left null, so both are tested. pw_dir points
  // into buffer, so the path must be built before buffer goes away.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return std::filesystem::path(found->pw_dir);
  return {};
}

std::filesystem::path BelowHome(const char* variable, const char* relative) {
  if (auto folder = AbsoluteEnvironmentPath(variable)) return *folder;
  const std::filesystem::path home = HomeFolder();
  // An empty home is passed on as it is; joining it would give a path relative to the working
  // folder.
  return home.empty() ? home : home / relative;
}

}  // namespace

std::filesystem::path UserDataFolder() { return BelowHome("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path UserConfigFolder() { return BelowHome("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path SharedDataFolder() { return FirstListedPath("XDG_DATA_DIRS").value_or("/usr/local/share"); }
std::filesystem::path SharedConfigFolder() { return FirstListedPath("XDG_CONFIG_DIRS").value_or("/etc/xdg"); }

std::filesystem::path TempFolder() { return AbsoluteEnvironmentPath("TMPDIR").value_or("/tmp"); }

std::filesystem::path ProgramFile() {
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : file;
}

// The text is built here because what() is noexcept and returns a pointer, which stays valid as
// long as the exception does.
ForeignFolder::ForeignFolder(const std::filesystem::path& folder)
    : std::system_error(std::make_error_code(std::errc::permission_denied)),
      folder_(folder),
      text_(folder.string() + " is not the user's own folder") {}

std::filesystem::path FallbackRuntimeFolder() { return TempFolder() / ("corvane-" + std::to_string(::getuid())); }

std::optional<std::filesystem::path> UserRuntimeFolder(std::error_code& error) {
  error.clear();
  if (auto folder = AbsoluteEnvironmentPath("XDG_RUNTIME_DIR")) return folder;
  const uid_t user = ::getuid();
  const std::filesystem::path folder = FallbackRuntimeFolder();
  // A folder that already exists is no error here; the checks below decide whether it can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error.assign(errno, std::generic_category());
    return std::nullopt;
  }
  struct stat status{};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
  // test below.
  if (::lstat(folder.c_str(), &status) != 0) {
    error.assign(errno, std::generic_category());
    return std::nullopt;
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != user) {
    error = std::make_error_code(std::errc::permission_denied);
    return std::nullopt;
  }
  // Runs after the owner test, so only the user's own folder is changed. Mode 0755 has 055 left
  // under the mask and is reset to 0700.
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    error.assign(errno, std::generic_category());
    return std::nullopt;
  }
  return folder;
}

}  // namespace platform
