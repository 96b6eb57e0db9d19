/*
 * Binds a Unix socket at a path that one listener at a time may serve, and hands out its
 * connections. Open takes the lock first, then clears away an old socket file, binds, and notes
 * the device and inode of the new file; the destructor compares them before it removes the file.
 * The lock descriptor stays in the listener, so the claim lasts as long as the object.
 */
#include "platform/SocketListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>

#include "platform/SocketAddress.h"
#include "platform/SocketCancel.h"

namespace platform {
namespace {

constexpr int Backlog = 8;
constexpr int ResourcePauseMs = 100;

std::error_code LastError() { return {errno, std::generic_category()}; }

// Failures that pass once the process has descriptors or memory again.
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

}  // namespace

std::optional<SocketListener> SocketListener::Open(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  SocketListener listener;
  listener.path_ = path;

  const std::filesystem::path lockPath = path.native() + ".lock";
  listener.lock_.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!listener.lock_.Valid()) {
    error = LastError();
    return std::nullopt;
  }
  // The lock ends when its descriptor closes, even in a crash. The lock file itself stays: were it
  // deleted, one server could hold the lock on the deleted file while another locks a new one.
  if (::flock(listener.lock_.Get(), LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? std::make_error_code(std::errc::address_in_use) : LastError();
    return std::nullopt;
  }

  // Holding the lock, any socket file here was left by a server that has ended.
  struct stat existing{};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      error = std::make_error_code(std::errc::file_exists);
      return std::nullopt;
    }
    if (::unlink(path.c_str()) != 0) {
      error = LastError();
      return std::nullopt;
    }
  } else if (errno != ENOENT) {
    error = LastError();
    return std::nullopt;
  }

  const std::optional<sockaddr_un> address = SocketAddress(path);
  if (!address) {
    error = std::make_error_code(std::errc::filename_too_long);
    return std::nullopt;
  }
  listener.socket_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // The mode is set before bind so that the file never exists more open than 0600, and again
  // after it because bind applies the process's umask.
  if (!listener.socket_.Valid() || ::fchmod(listener.socket_.Get(), 0600) != 0 ||
      ::bind(listener.socket_.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    error = LastError();
    listener.socket_.Reset();
    return std::nullopt;
  }
  struct stat bound{};
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &bound) != 0 ||
      ::listen(listener.socket_.Get(), Backlog) != 0) {
    // Saved before the unlink and the close, which can change errno.
    error = LastError();
    ::unlink(path.c_str());
    // With the socket gone, the destructor leaves the path alone.
    listener.socket_.Reset();
    return std::nullopt;
  }
  listener.device_ = bound.st_dev;
  listener.inode_ = bound.st_ino;
  return listener;
}

// A listener that was moved from has no valid socket and removes nothing. The body runs before the
// members close, so the lock is still held while the file is checked and removed.
SocketListener::~SocketListener() {
  if (!socket_.Valid()) return;
  struct stat current{};
  if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == device_ && current.st_ino == inode_)
    ::unlink(path_.c_str());
}

SocketListener::Accepted SocketListener::Accept(const CancelEvent* cancel) const {
  pollfd waits[2] = {{socket_.Get(), POLLIN, 0}, {cancel != nullptr ? cancel->Fd() : -1, POLLIN, 0}};
  const nfds_t count = cancel != nullptr ? 2 : 1;
  for (;;) {
    // Asked before each accept, so a steady stream of clients cannot hold off a cancel.
    if (cancel != nullptr && cancel->IsSet()) return {SocketStatus::Cancelled, UniqueFd(), 0};
    UniqueFd connection(::accept4(socket_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection.Valid()) return {SocketStatus::Done, std::move(connection), 0};
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
    int timeout = -1;
    if (OutOfResources(error)) {
      // A client still in the queue keeps the socket readable, so polling it would return at once
      // and the loop would spin.
      waits[0].events = 0;  // only the cancel event and the pause
      timeout = ResourcePauseMs;
    } else if (error != EAGAIN && error != EWOULDBLOCK) {
      return {SocketStatus::Failed, UniqueFd(), error};
    } else {
      waits[0].events = POLLIN;
    }
    if (::poll(waits, count, timeout) < 0 && errno != EINTR) return {SocketStatus::Failed, UniqueFd(), errno};
  }
}

}  // namespace platform
