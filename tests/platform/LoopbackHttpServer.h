#pragma once
// Test support: an HTTP server on 127.0.0.1 that serves one connection at a time. It reads
// each request's head, keeps it, and lets the test's answer function write the reply.
// RefusedUrl names a loopback port where nothing listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

inline void SendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Waits until the peer closes its end.
inline void DrainUntilClosed(int fd) {
  char buffer[256];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

// A 200 answer head with the given Content-Length and extra header lines (each ending "\r\n").
inline std::string OkHead(std::size_t contentLength, const std::string& extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\n" + extraHeaders +
         "Connection: close\r\n\r\n";
}

class LoopbackHttpServer {
 public:
  // `answer` gets the connection and the request's head.
  using Answer = std::function<void(int, const std::string&)>;

  explicit LoopbackHttpServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port_ = BindLoopback(listener_);
    if (::listen(listener_, 4) != 0) throw std::runtime_error("loopback server");
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackHttpServer() {
    // Wakes the accept on Linux.
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string Url(const std::string& path = "/file.bin") const { return LoopbackUrl(port_, path); }

  static std::string LoopbackUrl(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  // Binds the socket to a free loopback port and gives the port.
  static int BindLoopback(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("loopback server");
    return ntohs(address.sin_port);
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }
  bool Requested() const { return requests_ > 0; }
  // Every request head received so far, in order.
  std::vector<std::string> Heads() const {
    const std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      {
        const std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      ++requests_;
      answer_(client, head);
      ::close(client);
    }
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// A port that was free a moment ago and has no listener.
inline std::string RefusedUrl(const std::string& path = "/file.bin") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int port = LoopbackHttpServer::BindLoopback(fd);
  ::close(fd);
  return LoopbackHttpServer::LoopbackUrl(port, path);
}

}  // namespace testing_support
