/*
 * Turns SIGTERM and SIGINT into ordinary calls on a waiting thread, which the destructor wakes
 * with a SIGTERM of its own.
 */
#include "corvane/QuitSignals.h"

#include <pthread.h>
#include <signal.h>

namespace Orvex {
namespace {

sigset_t QuitSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
  const sigset_t set = QuitSet();
  // Must come before the thread starts: the waiter inherits this mask, and sigwait needs the
  // signals blocked.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  waiter_ = std::thread([this, set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0 || stopping_) return;
      onQuit_();
    }
  });
}

QuitSignals::~QuitSignals() {
  // The waiter takes this signal itself and sees the flag.
  stopping_ = true;
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
}

}  // namespace Orvex
