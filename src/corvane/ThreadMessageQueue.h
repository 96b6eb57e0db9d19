#pragma once
// The main thread's queue of thread messages: any thread posts, the main thread takes them in
// order of posting.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "corvane/AppThreadMessage.h"

namespace Orvex {

class ThreadMessageQueue {
 public:
  void Post(AppThreadMessage message);
  // Waits until a message is there and takes it.
  AppThreadMessage Take();
  // The oldest message, when one is there.
  std::optional<AppThreadMessage> TryTake();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<AppThreadMessage> messages_;
};

}  // namespace Orvex
