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

ProcessEndWatch::ProcessEndWatch(std::optional<pid_t> pid, std::shared_ptr<CancelSignal> signal,
                                 std::optional<std::chrono::milliseconds> limit)
    : pidfd_(pid ? static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)) : -1),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      signal_(std::move(signal)) {
  thread_ = std::thread([this, limit] { Watch(limit); });
}

ProcessEndWatch::~ProcessEndWatch() {
  const std::uint64_t one = 1;
  if (stop_ >= 0 && ::write(stop_, &one, sizeof one) < 0) {
    // Nothing else can end the watch: the thread ends with its process or its limit.
  }
  thread_.join();
  if (pidfd_ >= 0) ::close(pidfd_);
  if (stop_ >= 0) ::close(stop_);
}

void ProcessEndWatch::Watch(std::optional<std::chrono::milliseconds> limit) {
  // A negative descriptor is skipped by poll.
  pollfd watched[2] = {{stop_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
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
    if (ready > 0 && (watched[0].revents & POLLIN)) return;
    if (ready > 0 && watched[1].revents != 0) {
      ended_ = true;
    } else if (ready == 0) {
      timedOut_ = true;
    } else {
      return;
    }
    break;
  }
  // Fired again until the watch ends: a wait that only starts listening after the first
  // signal still hears one.
  pollfd stop{stop_, POLLIN, 0};
  for (;;) {
    (*signal_)();
    const int ready = ::poll(&stop, 1, static_cast<int>(RefireInterval.count()));
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

}  // namespace ClientProcess
