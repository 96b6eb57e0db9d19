#pragma once
// Stream buffer of the log. Several threads write to the one log stream, so each
// thread's text collects apart and is handed on a whole line at a time under one
// lock: lines of two threads never interleave.
#include "foundation/LoggingOutputFilter.h"

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace Orvex::LogDetail {

class LogLineBuffer final : public std::streambuf {
public:
  // Listeners receive text in chunks of at most this many characters.
  static constexpr std::size_t ChunkSize = 128;

  LogLineBuffer(const LoggingOutputFilter& filter, std::ostream& device);
  // Hands on what any thread left without a flush.
  ~LogLineBuffer() override;

  LogLineBuffer(const LogLineBuffer&) = delete;
  LogLineBuffer& operator=(const LogLineBuffer&) = delete;

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  // A flush hands on the calling thread's text and flushes the device.
  int sync() override;

private:
  void Append(std::string_view text);
  std::string TakePending();
  void Deliver(std::string_view text);

  const LoggingOutputFilter& filter;
  std::ostream& device;
  std::mutex pendingLock;
  std::unordered_map<std::thread::id, std::string> pending;
  // Recursive so that a listener that logs does not dead-lock its own thread.
  std::recursive_mutex lineLock;
};

}  // namespace Orvex::LogDetail
