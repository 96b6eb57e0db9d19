#pragma once
// Reading and writing a connected stream socket. Every wait polls the socket beside the
// cancel event; writes never raise SIGPIPE.
#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace platform {

class CancelEvent;

enum class SocketStatus {
  Done,       // `bytes` moved
  Closed,     // the peer has ended the connection
  Cancelled,  // the cancel event was set while waiting
  Failed,     // `error` holds the errno
};

struct SocketResult {
  SocketStatus status = SocketStatus::Done;
  std::size_t bytes = 0;
  int error = 0;
};

// Reads what one receive delivers, 1 to `capacity` bytes, waiting when nothing is there yet.
// Data already there is delivered even after a cancel.
SocketResult ReceiveSome(int fd, void* buffer, std::size_t capacity, const CancelEvent* cancel);

// Reads all `size` bytes. On `Closed`, `Cancelled` or `Failed`, `bytes` says how many arrived.
SocketResult ReceiveAll(int fd, void* buffer, std::size_t size, const CancelEvent* cancel);

// Sends all `size` bytes, waiting while the socket's buffer is full.
SocketResult SendAll(int fd, const void* buffer, std::size_t size, const CancelEvent* cancel);

// Bytes that can be read without waiting (FIONREAD); 0 when that cannot be asked.
std::size_t BytesWaiting(int fd);

// The effective user id of the process at the other end (SO_PEERCRED).
std::optional<uid_t> PeerUserId(int fd);

// Sets the socket's send and receive buffer sizes (the kernel may round them up).
void SetBufferSizes(int fd, int bytes);

// Ends the connection: no more writes (the peer reads what was sent, then the end), then
// the descriptor is closed by its owner.
void ShutDownWrites(int fd);

}  // namespace platform
