#pragma once
// Test support: runs a function in a forked child, for example one that has dropped to
// another user so that a test can meet a peer of a different user id (needs root).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace testing_support {

inline constexpr uid_t NobodyId = 65534;

// Makes the calling process another user; false when it cannot.
inline bool BecomeUser(uid_t user) { return ::setgid(user) == 0 && ::setuid(user) == 0; }

class ForkedProcess {
 public:
  // The child runs `body` and exits with its result. Call it while the test runs no other
  // thread of its own.
  explicit ForkedProcess(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) ::_exit(body());
  }
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;
  ~ForkedProcess() {
    if (pid_ > 0 && !exitCode_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }

  // The child's exit code, or -1 when it has not ended within `limit` (it is then killed).
  int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *exitCode_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

}  // namespace testing_support
