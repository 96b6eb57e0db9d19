/*
 * Passes messages between threads through a deque guarded by one mutex, with a condition variable
 * to wake the taker.
 */
#include "corvane/ThreadMessageQueue.h"

namespace Orvex {

void ThreadMessageQueue::Post(AppThreadMessage message) {
  {
    const std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }
  posted_.notify_one();
}

AppThreadMessage ThreadMessageQueue::Take() {
  std::unique_lock lock(mutex_);
  // The predicate covers both spurious wake-ups and a message posted before the wait began.
  posted_.wait(lock, [this] { return !messages_.empty(); });
  const AppThreadMessage message = messages_.front();
  messages_.pop_front();
  return message;
}

std::optional<AppThreadMessage> ThreadMessageQueue::TryTake() {
  const std::lock_guard lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  const AppThreadMessage message = messages_.front();
  messages_.pop_front();
  return message;
}

}  // namespace Orvex
