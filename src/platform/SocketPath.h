#pragma once
// Where a named socket of this user lives: the per-user runtime folder.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace platform {

// The longest path a Unix socket address holds, without its terminating zero.
std::size_t MaxSocketPathLength();

// The runtime folder (platform::UserRuntimeFolder) followed by `name`. Throws
// std::invalid_argument when `name` is not a safe name, std::system_error when the runtime
// folder is refused, and std::length_error when the path is too long for a socket address.
std::filesystem::path SocketPath(std::string_view name);

}  // namespace platform
