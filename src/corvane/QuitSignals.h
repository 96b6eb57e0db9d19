#pragma once
// SIGTERM and SIGINT end the program the way the user's quit does: a thread of its own waits
// for them and calls the handler, so no work runs inside a signal handler.
#include <atomic>
#include <functional>
#include <thread>

namespace Orvex {

class QuitSignals {
 public:
  // Blocks both signals in the calling thread, which every thread started later inherits:
  // construct it on the main thread before any other thread starts.
  explicit QuitSignals(std::function<void()> onQuit);
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  ~QuitSignals();

 private:
  std::function<void()> onQuit_;
  std::atomic<bool> stopping_{false};
  std::thread waiter_;
};

}  // namespace Orvex
