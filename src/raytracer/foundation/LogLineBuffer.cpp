/*
 * Collects log text per thread and passes it through the filter to the device. Characters and
 * strings both go through Append, which stores them under the calling thread's id; a flush, a full
 * chunk or destruction then sends them to Deliver. One mutex guards the map of pending text,
 * another the output.
 */
#include "foundation/LogLineBuffer.h"

#include <algorithm>

namespace Orvex::LogDetail {

LogLineBuffer::LogLineBuffer(const LoggingOutputFilter& filter, std::ostream& device)
    : filter(filter), device(device) {}

LogLineBuffer::~LogLineBuffer() {
  for (const auto& [thread, text] : pending) Deliver(text);
  device.flush();
}

LogLineBuffer::int_type LogLineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  Append(std::string_view(&character, 1));
  return c;
}

std::streamsize LogLineBuffer::xsputn(const char* text, std::streamsize count) {
  Append(std::string_view(text, static_cast<std::size_t>(count)));
  return count;
}

int LogLineBuffer::sync() {
  const std::string text = TakePending();
  // Held across both steps so no other thread's text gets between the delivery and the flush;
  // Deliver locks it again, which the recursive mutex allows.
  const std::lock_guard line(lineLock);
  Deliver(text);
  device.flush();
  return 0;
}

void LogLineBuffer::Append(std::string_view text) {
  std::string complete;
  {
    const std::lock_guard lock(pendingLock);
    const auto entry = pending.try_emplace(std::this_thread::get_id()).first;
    std::string& own = entry->second;
    own.append(text);
    // Without a flush, whole lines move on once a chunk's worth has gathered, as
    // a full buffer would; the unfinished rest waits for its line end.
    if (own.size() >= ChunkSize && text.find('\n') != std::string_view::npos) {
      // With 130 characters and the last line end at index 119, 120 go out and 10 stay.
      const std::size_t end = own.rfind('\n') + 1;
      complete = own.substr(0, end);
      own.erase(0, end);
      if (own.empty()) pending.erase(entry);
    }
  }
  // Runs after pendingLock is released, since that mutex is not recursive and a listener that logs
  // would come back into Append on this thread.
  Deliver(complete);
}

std::string LogLineBuffer::TakePending() {
  const std::lock_guard lock(pendingLock);
  const auto entry = pending.find(std::this_thread::get_id());
  if (entry == pending.end()) return {};
  std::string text = std::move(entry->second);
  pending.erase(entry);
  return text;
}

void LogLineBuffer::Deliver(std::string_view text) {
  if (text.empty()) return;
  const std::lock_guard line(lineLock);
  for (std::size_t at = 0; at < text.size(); at += ChunkSize) {
    filter.Write(device, text.substr(at, std::min(ChunkSize, text.size() - at)));
  }
}

}  // namespace Orvex::LogDetail
