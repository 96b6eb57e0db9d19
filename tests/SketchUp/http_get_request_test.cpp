// The download request against a loopback server: progress, and cancels that end a stalled
// transfer at once rather than at the next time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CorvaneRubyExporter/HttpGetRequest.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void SendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error; otherwise SIGPIPE would end the whole test program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Waits until the peer closes its end.
void DrainUntilClosed(int fd) {
  // What arrives is thrown away. Both an orderly close (0) and an error (negative) end the wait.
  char buffer[256];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

// Serves one connection at a time on 127.0.0.1: reads the request head, then `answer` writes.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(int)> answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // socket listens before the thread starts, so a client may connect as soon as the constructor
    // returns.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("loopback server");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    // Wakes the accept on Linux.
    ::shutdown(listener_, SHUT_RDWR);
    // Join comes before close, since the thread may still use the listener. It also waits for the
    // answer in progress, so an answer that drains its connection needs the client to hang up
    // first.
    thread_.join();
    ::close(listener_);
  }

  std::string Url(const std::string& path = "/file.bin") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  bool Requested() const { return requests_ > 0; }

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // Shutting down the listener makes accept fail, which is the normal way out of the loop.
      if (client < 0) return;
      std::string head;
      char buffer[1024];
      // The head may arrive in several reads, so the blank line that ends it is looked for in
      // everything gathered so far.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      // Counted before the answer runs, so Requested() turns true even while the answer stalls.
      ++requests_;
      answer_(client);
      ::close(client);
    }
  }

  std::function<void(int)> answer_;
  int listener_ = -1;
  int port_ = 0;
  // Written by the server thread and polled by the test thread.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

std::string Head(std::size_t contentLength) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\nConnection: close\r\n\r\n";
}

TEST(HttpGetRequest, ProgressRunsFromZeroToAHundredOverTheChunks) {
  const std::string body(1 << 20, 'b');
  LoopbackServer server([&](int fd) {
    SendAll(fd, Head(body.size()));
    // The mebibyte goes out as 16 chunks of 64 KiB, with pauses so that the client sees it grow.
    for (std::size_t at = 0; at < body.size(); at += 64 * 1024) {
      SendAll(fd, body.substr(at, 64 * 1024));
      std::this_thread::sleep_for(1ms);
    }
  });
  Orvex::HttpGetRequest request(server.Url(), "test");
  std::vector<int> reports;
  const std::vector<char> bytes = request.Perform([&](int percent) { reports.push_back(percent); });
  EXPECT_EQ(body, std::string(bytes.begin(), bytes.end()));
  // The first and last reports are 0 and 100, so three or more means there was something besides
  // the two ends. Equal neighbours are allowed by the sorted check.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(0, reports.front());
  EXPECT_EQ(100, reports.back());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST(HttpGetRequest, ACancelEndsAStalledTransferAtOnce) {
  const struct {
    const char* name;
    // The second case promises 1000 bytes and sends ten, so the client is left waiting for 990
    // more.
    std::string sent;
  } stalls[] = {{"waiting for the answer", ""}, {"in the middle of the body", Head(1000) + "0123456789"}};
  for (const auto& stall : stalls) {
    SCOPED_TRACE(stall.name);
    LoopbackServer server([&](int fd) {
      SendAll(fd, stall.sent);
      DrainUntilClosed(fd);
    });
    Orvex::HttpGetRequest request(server.Url(), "test");
    auto transfer = std::async(std::launch::async, [&] { return request.Perform({}); });
    while (!server.Requested()) std::this_thread::sleep_for(5ms);
    // Requested() only says that the head was read; the pause lets the client take in what was
    // sent and block again before the cancel.
    std::this_thread::sleep_for(100ms);
    const auto cancelled = Clock::now();
    request.Cancel();
    // An assertion, because get() below would block for as long as the transfer hangs.
    ASSERT_EQ(std::future_status::ready, transfer.wait_for(2s));
    EXPECT_LT(Clock::now() - cancelled, 500ms);
    // A cancelled transfer returns no bytes, not even the ten already received, and does not
    // throw.
    EXPECT_TRUE(transfer.get().empty());
  }
}

TEST(HttpGetRequest, ACancelBeforeTheTransferSendsNothing) {
  // The server would give a complete one-byte answer, so a forgotten cancel shows as a non-empty
  // result.
  LoopbackServer server([](int fd) { SendAll(fd, Head(1) + "x"); });
  Orvex::HttpGetRequest request(server.Url(), "test");
  request.Cancel();
  EXPECT_TRUE(request.Perform({}).empty());
  // Gives the server thread time to count a connection, so that the check does not pass merely by
  // being early.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(server.Requested());
}

TEST(HttpGetRequest, RefusesUrlsItCannotUse) {
  // The constructor itself must throw: for a missing scheme, for schemes other than HTTP, and for
  // a URL with no host.
  for (const char* url : {"", "example.com/file", "ftp://127.0.0.1/file", "file:///etc/hostname", "http://"})
    EXPECT_THROW(Orvex::HttpGetRequest(url, "test"), Orvex::HTTPException) << url;
}

}  // namespace
