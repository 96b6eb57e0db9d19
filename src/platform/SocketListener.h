#pragma once
// The server end of a named stream socket: claims the socket file for this process and
// accepts one connection at a time.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/SocketFd.h"
#include "platform/SocketStream.h"

namespace platform {

class CancelEvent;

class SocketListener {
 public:
  // Claims `path` through the lock file beside it ("<path>.lock"), which a live server holds
  // for as long as it runs, and binds a socket of mode 0600 there. A socket file left by a
  // server that has ended is replaced. Empty, with the reason in `error`, when a live server
  // holds the name (std::errc::address_in_use), when something other than a socket sits at
  // `path` (std::errc::file_exists), or when a system call fails.
  static std::optional<SocketListener> Open(const std::filesystem::path& path, std::error_code& error);

  SocketListener(SocketListener&&) noexcept = default;
  SocketListener& operator=(SocketListener&&) = delete;
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;
  // Removes the socket file when it is still the one this listener bound.
  ~SocketListener();

  struct Accepted {
    SocketStatus status = SocketStatus::Done;  // Done, Cancelled or Failed
    UniqueFd connection;                       // non-blocking, when Done
    int error = 0;
  };
  // Waits for the next client. Running out of descriptors or memory pauses and tries again.
  Accepted Accept(const CancelEvent* cancel) const;

  const std::filesystem::path& Path() const { return path_; }

 private:
  SocketListener() = default;

  std::filesystem::path path_;
  UniqueFd lock_;
  UniqueFd socket_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace platform
