#include "CorvaneRubyExporter/RubyWaits.h"

#include <poll.h>
#include <ruby.h>
#include <ruby/thread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <exception>

#include "CorvaneRubyExporter/RubyBoundary.h"
#include "foundation/Logstream.h"

namespace CorvaneRubyExtension {
namespace {

// The wake event of the calling thread's waits. It stays open between waits: the interpreter
// may call the unblocking function from a signal handler just as a wait ends.
class WakeEvent {
 public:
  WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeEvent() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  int Fd() const { return fd_; }
  void Drain() const {
    std::uint64_t count = 0;
    while (fd_ >= 0 && ::read(fd_, &count, sizeof count) > 0) {
    }
  }

 private:
  int fd_;
};

const WakeEvent& ThreadWakeEvent() {
  thread_local const WakeEvent event;
  return event;
}

struct PollWait {
  int fd;
  int wake;
  int timeoutMs;
  bool ready = false;
};

// Without the lock. A signal that interrupts the poll ends the wait like a wake does.
void* Poll(void* data) {
  auto* wait = static_cast<PollWait*>(data);
  pollfd watched[2] = {{wait->fd, POLLIN, 0}, {wait->wake, POLLIN, 0}};
  const int ready = ::poll(watched, 2, wait->timeoutMs);
  wait->ready = ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return nullptr;
}

// The unblocking function: safe in a signal handler, it only writes the wake event.
void Wake(void* data) {
  const std::uint64_t one = 1;
  if (::write(static_cast<const PollWait*>(data)->wake, &one, sizeof one) < 0) {
    // A full or missing event: the wait then ends at its deadline.
  }
}

int MillisecondsUntil(WaitClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - WaitClock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

struct QuietWork {
  const std::function<void()>* work;
  bool ran = false;
  std::exception_ptr failure;
};

void* RunQuietWork(void* data) {
  auto* quiet = static_cast<QuietWork*>(data);
  quiet->ran = true;
  try {
    (*quiet->work)();
  } catch (...) {
    quiet->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

bool WaitWithoutRubyLock(int fd, WaitClock::time_point deadline) {
  const WakeEvent& wake = ThreadWakeEvent();
  for (;;) {
    wake.Drain();
    PollWait wait{fd, wake.Fd(), MillisecondsUntil(deadline)};
    // It does not start while an interrupt is due, and checks none itself.
    Protect([&wait] { rb_nogvl(&Poll, &wait, &Wake, &wait, RB_NOGVL_INTR_FAIL | RB_NOGVL_UBF_ASYNC_SAFE); });
    Protect([] { rb_thread_check_ints(); });
    if (wait.ready) return true;
    if (WaitClock::now() >= deadline) return false;
  }
}

void RunQuietlyWithoutRubyLock(const std::function<void()>& work) {
  QuietWork quiet{&work, false, nullptr};
  for (;;) {
    // Without an unblocking function nothing ends the work early.
    rb_nogvl(&RunQuietWork, &quiet, nullptr, nullptr, RB_NOGVL_INTR_FAIL);
    if (quiet.ran) break;
    if (rb_thread_interrupted(rb_thread_current())) {
      RunQuietWork(&quiet);
      break;
    }
    // Only a thread switch or the interpreter's deferred work is due, which raises nothing.
    try {
      Protect([] { rb_thread_check_ints(); });
    } catch (const RubyJump&) {
      Orvex::GetLogstream() << "An interrupt that came during clean-up was dropped" << std::endl;
    }
  }
  if (quiet.failure) std::rethrow_exception(quiet.failure);
}

}  // namespace CorvaneRubyExtension
