#pragma once
// What the calling thread writes to the log while the capture lives, as the reason a step
// failed; other threads' lines are left out.
#include <memory>
#include <string>
#include <thread>

#include <boost/signals2/connection.hpp>

namespace Orvex {

class ThreadLogCapture {
 public:
  ThreadLogCapture();
  ThreadLogCapture(const ThreadLogCapture&) = delete;
  ThreadLogCapture& operator=(const ThreadLogCapture&) = delete;

  // The captured text, without its last line end.
  std::string Text() const;

 private:
  const std::thread::id thread_ = std::this_thread::get_id();
  const std::shared_ptr<std::string> text_ = std::make_shared<std::string>();
  boost::signals2::scoped_connection connection_;
};

}  // namespace Orvex
