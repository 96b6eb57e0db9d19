/*
 * Collects the log chunks written by the thread that built the capture, through a slot connected
 * to the global log stream.
 */
#include "corvane/ThreadLogCapture.h"

#include "foundation/Logstream.h"

namespace Orvex {

ThreadLogCapture::ThreadLogCapture() {
  std::string* const text = text_.get();
  const std::thread::id thread = thread_;
  // Only this thread appends, so the text needs no lock.
  connection_ = GetLogstream().Connect(Logstream::TextSignal::slot_type([text, thread](const std::string& chunk) {
                                         // The slot holds a raw pointer, since a captured
                                         // shared_ptr would keep its own tracked text alive
                                         // forever.
                                         if (std::this_thread::get_id() == thread) *text += chunk;
                                       }).track_foreign(text_));
}

std::string ThreadLogCapture::Text() const {
  std::string text = *text_;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace Orvex
