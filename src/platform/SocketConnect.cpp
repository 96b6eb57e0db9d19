/*
 * Connects to a Unix stream socket in separate tries. ConnectOnce turns the errno of connect into
 * a status; ConnectSocket tries again on NoServer and Busy and returns the others. The cancel
 * event is looked at only in the pause between tries, so a first try that connects wins even over
 * an event already set.
 */
#include "platform/SocketConnect.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <thread>

#include "platform/SocketAddress.h"
#include "platform/SocketCancel.h"

namespace platform {
namespace {

// Sleeps for the retry pause; true when the cancel event ended it.
bool PauseCancelled(const CancelEvent* cancel) {
  if (cancel == nullptr) {
    std::this_thread::sleep_for(ConnectRetryPause);
    return false;
  }
  // One deadline covers the whole pause, so signals that interrupt poll do not lengthen it.
  const auto deadline = std::chrono::steady_clock::now() + ConnectRetryPause;
  for (;;) {
    // Rounded up: 0.4 ms left becomes 1, where cutting it to 0 would end the pause early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return cancel->IsSet();
    pollfd wait{cancel->Fd(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return cancel->IsSet();
  }
}

}  // namespace

ConnectResult ConnectOnce(const std::filesystem::path& path) {
  const auto address = SocketAddress(path);
  if (!address) return {ConnectStatus::Failed, UniqueFd(), ENAMETOOLONG};
  UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!connection.Valid()) return {ConnectStatus::Failed, UniqueFd(), errno};
  for (;;) {
    if (::connect(connection.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
      return {ConnectStatus::Connected, std::move(connection), 0};
    switch (errno) {
      case EINTR: continue;
      case ENOENT:
      case ECONNREFUSED: return {ConnectStatus::NoServer, UniqueFd(), errno};
      // A non-blocking connect to a Unix socket gives EAGAIN when the listener's queue is full; no
      // connection is under way then, so the next try starts afresh.
      case EAGAIN: return {ConnectStatus::Busy, UniqueFd(), errno};
      default: return {ConnectStatus::Failed, UniqueFd(), errno};
    }
  }
}

ConnectResult ConnectSocket(const std::filesystem::path& path, const CancelEvent* cancel) {
  for (;;) {
    ConnectResult result = ConnectOnce(path);
    if (result.status != ConnectStatus::NoServer && result.status != ConnectStatus::Busy) return result;
    if (PauseCancelled(cancel)) return {ConnectStatus::Cancelled, UniqueFd(), 0};
  }
}

}  // namespace platform
