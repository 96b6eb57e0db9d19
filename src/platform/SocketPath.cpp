#include "platform/SocketPath.h"

#include <sys/un.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/SafeName.h"
#include "platform/UserFolders.h"

namespace platform {

std::size_t MaxSocketPathLength() { return sizeof(sockaddr_un::sun_path) - 1; }

std::filesystem::path SocketPath(std::string_view name) {
  RequireSafeName(name, "socket name");
  std::error_code error;
  const auto folder = UserRuntimeFolder(error);
  if (!folder) throw std::system_error(error, "the per-user runtime folder cannot be used");
  std::filesystem::path path = *folder / std::string(name);
  const std::size_t length = path.native().size();
  if (length > MaxSocketPathLength())
    throw std::length_error("the socket path \"" + path.native() + "\" is " + std::to_string(length) +
                            " bytes long; a Unix socket allows at most " + std::to_string(MaxSocketPathLength()));
  return path;
}

}  // namespace platform
