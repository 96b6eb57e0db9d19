/*
 * Builds a socket path from a name and the user's runtime folder, checking the name before it is
 * joined to the folder and the length of the result after.
 */
#include "platform/SocketPath.h"

#include <sys/un.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/SafeName.h"
#include "platform/UserFolders.h"

namespace platform {

std::size_t MaxSocketPathLength() { return sizeof(sockaddr_un::sun_path) - 1; }

SocketPathTooLong::SocketPathTooLong(const std::filesystem::path& path)
    : std::length_error("the socket path \"" + path.native() + "\" is " + std::to_string(path.native().size()) +
                        " bytes long; a Unix socket allows at most " + std::to_string(MaxSocketPathLength())),
      path_(path) {}

std::filesystem::path SocketPath(std::string_view name) {
  RequireSafeName(name, "socket name");
  std::error_code error;
  const auto folder = UserRuntimeFolder(error);
  // This error is taken to mean that another user owns the fallback folder, so the exception names
  // that folder.
  if (!folder && error == std::errc::permission_denied) throw ForeignFolder(FallbackRuntimeFolder());
  if (!folder) throw std::system_error(error, "the per-user runtime folder cannot be used");
  std::filesystem::path path = *folder / std::string(name);
  // With a sun_path of 108 bytes, a path of 107 passes and one of 108 throws.
  if (path.native().size() > MaxSocketPathLength()) throw SocketPathTooLong(path);
  return path;
}

}  // namespace platform
