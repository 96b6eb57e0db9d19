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
  pollfd waits[2] = {{fd, events, 0}, {cancel != nullptr ? cancel->Fd() : -1, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(waits, cancel != nullptr ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {SocketStatus::Failed, 0, errno};
    }
    if ((waits[1].revents & POLLIN) != 0) return {SocketStatus::Cancelled, 0, 0};
    return {};
  }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool PeerGone(int error) { return error == EPIPE || error == ECONNRESET; }

}  // namespace

SocketResult ReceiveSome(int fd, void* buffer, std::size_t capacity, const CancelEvent* cancel) {
  for (;;) {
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
  auto* next = static_cast<char*>(buffer);
  std::size_t left = size;
  while (left > 0) {
    const ssize_t received = ::recv(fd, next, left, MSG_DONTWAIT);
    if (received > 0) {
      next += received;
      left -= static_cast<std::size_t>(received);
      if (left == 0) break;
      // The short receive has drained the socket: wait for more rather than ask again.
    } else if (received == 0) {
      return {SocketStatus::Closed, size - left, 0};
    } else if (errno == EINTR) {
      continue;
    } else if (PeerGone(errno)) {
      return {SocketStatus::Closed, size - left, errno};
    } else if (!WouldBlock(errno)) {
      return {SocketStatus::Failed, size - left, errno};
    }
    if (SocketResult waited = WaitFor(fd, POLLIN, cancel); waited.status != SocketStatus::Done) {
      waited.bytes = size - left;
      return waited;
    }
  }
  return {SocketStatus::Done, size, 0};
}

SocketResult SendAll(int fd, const void* buffer, std::size_t size, const CancelEvent* cancel) {
  const auto* next = static_cast<const char*>(buffer);
  std::size_t left = size;
  while (left > 0) {
    const ssize_t sent = ::send(fd, next, left, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
      next += sent;
      left -= static_cast<std::size_t>(sent);
      if (left == 0) break;
      // The short send has filled the socket's buffer: wait for room rather than ask again.
    } else if (errno == EINTR) {
      continue;
    } else if (PeerGone(errno)) {
      return {SocketStatus::Closed, size - left, errno};
    } else if (!WouldBlock(errno)) {
      return {SocketStatus::Failed, size - left, errno};
    }
    if (SocketResult waited = WaitFor(fd, POLLOUT, cancel); waited.status != SocketStatus::Done) {
      waited.bytes = size - left;
      return waited;
    }
  }
  return {SocketStatus::Done, size, 0};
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
  return credentials.uid;
}

void SetBufferSizes(int fd, int bytes) {
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void ShutDownWrites(int fd) { ::shutdown(fd, SHUT_WR); }

}  // namespace platform
