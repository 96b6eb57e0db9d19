#pragma once
// Test support: everything written to the process-wide log stream from the capture's
// construction on. The stream's file goes to a scratch folder, opened once per process.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "foundation/Logstream.h"
#include "platform/ScratchFolder.h"

namespace testing_support {

class LogCapture {
 public:
  LogCapture() {
    static const ScratchFolder folder;
    static const bool opened = (Orvex::GetLogstream().OpenFile((folder / "log.txt").wstring()), true);
    (void)opened;
    connection_ = Orvex::GetLogstream().Connect([this](const std::string& chunk) {
      {
        const std::lock_guard lock(mutex_);
        text_ += chunk;
      }
      changed_.notify_all();
    });
  }

  std::string Text() const {
    const std::lock_guard lock(mutex_);
    return text_;
  }

  // True once `part` has been logged, waiting at most `limit`.
  bool WaitFor(const std::string& part, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return text_.find(part) != std::string::npos; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string text_;
  boost::signals2::scoped_connection connection_;
};

}  // namespace testing_support
