#pragma once
// The client end of a named stream socket.
#include <chrono>
#include <filesystem>

#include "platform/SocketFd.h"

namespace platform {

class CancelEvent;

enum class ConnectStatus {
  Connected,
  NoServer,   // no socket there, or nobody listens on it
  Busy,       // a server exists but its queue of waiting clients is full
  Cancelled,
  Failed,     // `error` holds the errno (for example EACCES for another user's socket)
};

struct ConnectResult {
  ConnectStatus status = ConnectStatus::Failed;
  UniqueFd connection;  // non-blocking, when Connected
  int error = 0;
};

// The pause between tries while no server answers.
inline constexpr std::chrono::milliseconds ConnectRetryPause{100};

// One try, without waiting.
ConnectResult ConnectOnce(const std::filesystem::path& path);

// Tries until connected, pausing ConnectRetryPause after each NoServer or Busy answer; ends
// early as Cancelled when the cancel event is set, or as Failed. Without a cancel event it
// tries until a server answers.
ConnectResult ConnectSocket(const std::filesystem::path& path, const CancelEvent* cancel);

}  // namespace platform
