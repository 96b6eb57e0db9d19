/*
 * Builds the AF_UNIX address of a path. The size test leaves room for the terminating zero; an
 * empty path gives no address.
 */
#include "platform/SocketAddress.h"

#include <sys/socket.h>

#include <cstring>

namespace platform {

std::optional<sockaddr_un> SocketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

}  // namespace platform
