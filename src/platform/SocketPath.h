#pragma once
// Where a named socket of this user lives: the per-user runtime folder.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace platform {

// The longest path a Unix socket address holds, without its terminating zero.
std::size_t MaxSocketPathLength();

// A socket path that does not fit a Unix socket address.
class SocketPathTooLong : public std::length_error {
 public:
  explicit SocketPathTooLong(const std::filesystem::path& path);
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The runtime folder (platform::UserRuntimeFolder) followed by `name`. Throws
// std::invalid_argument when `name` is not a safe name, ForeignFolder when another user owns
// the fallback runtime folder, std::system_error when it is refused otherwise, and
// SocketPathTooLong when the path is too long for a socket address.
std::filesystem::path SocketPath(std::string_view name);

}  // namespace platform
