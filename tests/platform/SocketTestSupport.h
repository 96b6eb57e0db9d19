#pragma once
// Test support for sockets: a private runtime folder for the length of a test, and a raw
// peer whose reads and writes all end within a time limit.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"
#include "platform/SocketConnect.h"

namespace testing_support {

// $XDG_RUNTIME_DIR pointed at a fresh folder of mode 0700.
class ScopedRuntimeFolder {
 public:
  ScopedRuntimeFolder() { ::chmod(folder_.path().c_str(), 0700); }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  ScratchFolder folder_;
  ScopedEnvironmentVariable variable_{"XDG_RUNTIME_DIR", folder_.path().string()};
};

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The result of work on another thread that must end within `limit`. When it does not, the
// test program ends at once rather than hang in the future's destructor.
template <class T>
T Finished(std::future<T>& work, std::chrono::milliseconds limit = 5000ms) {
  if (work.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "work on another thread did not end within " << limit.count() << " ms";
    std::fflush(stdout);
    std::_Exit(1);
  }
  return work.get();
}

// One end of a connection driven byte by byte.
class RawPeer {
 public:
  explicit RawPeer(platform::UniqueFd fd) : fd_(std::move(fd)) {}

  // Connects to `path`, trying for at most `limit`.
  static RawPeer Connect(const std::filesystem::path& path, std::chrono::milliseconds limit = 2000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      platform::ConnectResult result = platform::ConnectOnce(path);
      if (result.status == platform::ConnectStatus::Connected || std::chrono::steady_clock::now() > deadline)
        return RawPeer(std::move(result.connection));
      std::this_thread::sleep_for(10ms);
    }
  }

  bool Valid() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }
  void Close() { fd_.Reset(); }

  bool Send(const Bytes& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN && Wait(POLLOUT, 2000ms)) continue;
        return false;
      }
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // What arrives within `firstWait`, and after it until nothing more comes for `quiet`, the
  // stream ends, or `count` bytes are in.
  Bytes Receive(std::size_t count = SIZE_MAX, std::chrono::milliseconds firstWait = 5000ms,
                std::chrono::milliseconds quiet = 300ms) const {
    Bytes bytes;
    std::uint8_t chunk[8192];
    while (bytes.size() < count && Wait(POLLIN, bytes.empty() ? firstWait : quiet)) {
      const ssize_t n = ::recv(fd_.Get(), chunk, std::min(sizeof chunk, count - bytes.size()), MSG_DONTWAIT);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }

  // True when the peer has ended the stream (after everything it sent has been read).
  bool SeesEnd(std::chrono::milliseconds limit = 5000ms) const {
    std::uint8_t byte;
    return Wait(POLLIN, limit) && ::recv(fd_.Get(), &byte, 1, MSG_DONTWAIT) == 0;
  }

 private:
  bool Wait(short events, std::chrono::milliseconds limit) const {
    pollfd wait{fd_.Get(), events, 0};
    return ::poll(&wait, 1, static_cast<int>(limit.count())) > 0;
  }

  platform::UniqueFd fd_;
};

}  // namespace testing_support
