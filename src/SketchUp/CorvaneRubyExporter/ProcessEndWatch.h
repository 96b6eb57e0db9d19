#pragma once
// Ends a wait for a started renderer's socket when the renderer ends first, or when an
// optional time limit passes: it fires the cancel signal that the wait listens to, so that
// the wait never outlasts the process that was to answer it. It fires again every 100 ms
// until the watch ends, for a wait that began listening only after the first signal.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <boost/signals2/signal.hpp>

namespace ClientProcess {

class ProcessEndWatch {
 public:
  using CancelSignal = boost::signals2::signal<void()>;

  // Watches `pid` (our own child, not yet reaped) when given, and the time limit when given;
  // with neither, or without a signal, it never fires.
  ProcessEndWatch(std::optional<pid_t> pid, std::shared_ptr<CancelSignal> signal,
                  std::optional<std::chrono::milliseconds> limit);
  // Stops watching; waits for the watch thread.
  ~ProcessEndWatch();
  ProcessEndWatch(const ProcessEndWatch&) = delete;
  ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

  // The process ended while watched.
  bool ProcessEnded() const;
  // The time limit passed first.
  bool TimedOut() const;

 private:
  // What the watch thread uses; it holds its own share, so it never reaches into this object.
  struct Watched;

  std::shared_ptr<Watched> watched_;
  std::thread thread_;
};

}  // namespace ClientProcess
