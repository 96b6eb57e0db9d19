/*
 * Moves bytes over a stream socket with non-blocking calls and does the waiting in one place,
 * WaitFor, which polls the socket and the cancel event together. ReceiveAll and SendAll each give
 * MoveAll their own step and share its loop; ReceiveSome has its own loop because it is done after
 * the first bytes. The errno of a failed call decides between trying again, waiting, Closed and
 * Failed.
 */
#include "platform/SocketStream.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/SocketCancel.h"

namespace platform {
namespace {

// Waits until `fd` is ready for `events` or the cancel event is set.
SocketResult WaitFor(int fd, short events, const CancelEvent* cancel) {
  // Without a cancel event the second entry is not polled and its revents stays 0, so the test
  // below needs no null check.
  pollfd waits[2] = {{fd, events, 0}, {cancel != nullptr ? cancel->Fd() : -1, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waits, cancel != nullptr ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {SocketStatus::Failed, 0, errno};
    }
    if ((waits[1].revents & POLLIN) != 0) return {SocketStatus::Cancelled, 0, 0};
    // An error or hang-up on the socket also ends the wait as Done; the caller's next receive or
    // send then reports it.
    return {};
  }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool PeerGone(int error) { return error == EPIPE || error == ECONNRESET; }

// Moves all `size` bytes, one non-blocking step(done, left) at a time. A short step has
// drained or filled the socket, so the next one waits for `events` rather than fail first. A
// receive of 0 bytes is the peer's end; on any end `bytes` says how many moved.
template <class Step>
SocketResult MoveAll(int fd, std::size_t size, short events, const CancelEvent* cancel, Step step) {
  // For size 10 and a first step of 4, done becomes 4 and the next step gets offset 4 with 6 left.
  // Size 0 is Done without a call.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved = step(done, size - done);
    if (moved > 0) {
      done += static_cast<std::size_t>(moved);
      if (done == size) break;
    } else if (moved == 0 && events == POLLIN) {
      return {SocketStatus::Closed, done, 0};
    } else if (moved < 0 && errno == EINTR) {
      continue;
    } else if (moved < 0 && PeerGone(errno)) {
      return {SocketStatus::Closed, done, errno};
    } else if (moved < 0 && !WouldBlock(errno)) {
      return {SocketStatus::Failed, done, errno};
    }
    if (SocketResult waited = WaitFor(fd, events, cancel); waited.status != SocketStatus::Done) {
      waited.bytes = done;
      return waited;
    }
  }
  return {SocketStatus::Done, size, 0};
}

}  // namespace

SocketResult ReceiveSome(int fd, void* buffer, std::size_t capacity, const CancelEvent* cancel) {
  for (;;) {
    // MSG_DONTWAIT keeps the call from blocking whatever mode the descriptor is in. The capacity
    // must be at least 1, since a receive of 0 bytes counts as the peer's end.
    const ssize_t received = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (received > 0) return {SocketStatus::Done, static_cast<std::size_t>(received), 0};
    if (received == 0) return {SocketStatus::Closed, 0, 0};
    if (errno == EINTR) continue;
    if (PeerGone(errno)) return {SocketStatus::Closed, 0, errno};
    if (!WouldBlock(errno)) return {SocketStatus::Failed, 0, errno};
    if (const SocketResult waited = WaitFor(fd, POLLIN, cancel); waited.status != SocketStatus::Done) return waited;
  }
}

SocketResult ReceiveAll(int fd, void* buffer, std::size_t size, const CancelEvent* cancel) {
  auto* const bytes = static_cast<char*>(buffer);
  return MoveAll(fd, size, POLLIN, cancel,
                 [&](std::size_t done, std::size_t left) { return ::recv(fd, bytes + done, left, MSG_DONTWAIT); });
}

SocketResult SendAll(int fd, const void* buffer, std::size_t size, const CancelEvent* cancel) {
  const auto* const bytes = static_cast<const char*>(buffer);
  return MoveAll(fd, size, POLLOUT, cancel, [&](std::size_t done, std::size_t left) {
    return ::send(fd, bytes + done, left, MSG_DONTWAIT | MSG_NOSIGNAL);
  });
}

std::size_t BytesWaiting(int fd) {
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

std::optional<uid_t> PeerUserId(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return std::nullopt;
  // The kernel recorded this id when the connection was made; a later change of user in the peer
  // does not show.
  return credentials.uid;
}

void SetBufferSizes(int fd, int bytes) {
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Only the sending half ends; what the peer still sends can be read.
void ShutDownWrites(int fd) { ::shutdown(fd, SHUT_WR); }

}  // namespace platform
