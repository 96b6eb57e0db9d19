/*
 * Watches a process and a time limit on a thread of its own and fires a cancel signal when either
 * comes to its end. The constructor starts the thread on a shared Watched; the destructor writes
 * to the stop eventfd and joins. After the first firing the thread keeps firing at an interval
 * until that stop arrives, so the object has to be destroyed to end it.
 */
#include "CorvaneRubyExporter/ProcessEndWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ClientProcess {
namespace {

constexpr std::chrono::milliseconds RefireInterval{100};

}  // namespace

struct ProcessEndWatch::Watched {
  Watched(std::optional<pid_t> pid, std::shared_ptr<CancelSignal> cancel)
      : pidfd(pid ? static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)) : -1),
        stop(::eventfd(0, EFD_CLOEXEC)),
        signal(std::move(cancel)) {}
  ~Watched() {
    if (pidfd >= 0) ::close(pidfd);
    if (stop >= 0) ::close(stop);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

  void Fire() const {
    if (signal) (*signal)();
  }

  void Watch(std::optional<std::chrono::milliseconds> limit) {
    // A negative descriptor is skipped by poll.
    pollfd watched[2] = {{stop, POLLIN, 0}, {pidfd, POLLIN, 0}};
    // Fixed once, so that a poll repeated after an interruption waits only for the time left.
    const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
    for (;;) {
      int timeout = -1;
      if (limit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      const int ready = ::poll(watched, 2, timeout);
      if (ready < 0 && errno == EINTR) continue;
      // Checked before the process: when both are ready, the stop wins and nothing is fired.
      if (ready > 0 && (watched[0].revents & POLLIN)) return;
      if (ready > 0 && watched[1].revents != 0) {
        // Set before the first Fire, so that whoever the signal wakes can already ask for the
        // reason.
        ended = true;
      } else if (ready == 0) {
        timedOut = true;
      } else {
        return;
      }
      break;
    }
    // Fired again until the watch ends: a wait that only starts listening after the first
    // signal still hears one.
    pollfd stopped{stop, POLLIN, 0};
    for (;;) {
      Fire();
      // The pause doubles as the check for a stop: 0 means the interval passed and the signal is
      // fired again.
      const int ready = ::poll(&stopped, 1, static_cast<int>(RefireInterval.count()));
      if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    }
  }

  const int pidfd;
  const int stop;
  const std::shared_ptr<CancelSignal> signal;
  std::atomic<bool> ended{false};
  std::atomic<bool> timedOut{false};
};

ProcessEndWatch::ProcessEndWatch(std::optional<pid_t> pid, std::shared_ptr<CancelSignal> signal,
                                 std::optional<std::chrono::milliseconds> limit)
    : watched_(std::make_shared<Watched>(pid, std::move(signal))) {
  thread_ = std::thread([watched = watched_, limit] { watched->Watch(limit); });
}

ProcessEndWatch::~ProcessEndWatch() {
  const std::uint64_t one = 1;
  // The eventfd is never read, so it stays readable and whichever poll comes next sees the stop.
  if (watched_->stop >= 0 && ::write(watched_->stop, &one, sizeof one) < 0) {
    // Nothing else can end the watch: the thread ends with its process or its limit.
  }
  thread_.join();
}

bool ProcessEndWatch::ProcessEnded() const { return watched_->ended; }

bool ProcessEndWatch::TimedOut() const { return watched_->timedOut; }

}  // namespace ClientProcess
