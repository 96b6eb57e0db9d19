#pragma once
// The socket address of a path.
#include <sys/un.h>

#include <filesystem>
#include <optional>

namespace platform {

// Empty when the path does not fit a socket address.
std::optional<sockaddr_un> SocketAddress(const std::filesystem::path& path);

}  // namespace platform
