/*
 * Writes timestamps and whole log lines. Lines end with std::endl, so each is flushed as soon as
 * it is written, and wide text is narrowed before it reaches the stream.
 */
#include "foundation/LogLines.h"

#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"

#include <cstdio>
#include <stdexcept>

namespace Orvex {

std::ostream& WriteTimestamp(std::ostream& log, std::time_t when) {
  static constexpr const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  // Fills the caller's own struct, so concurrent calls share no static result as they could with
  // localtime.
  if (localtime_r(&when, &local) == nullptr) {
    throw std::runtime_error("could not convert calendar time to local time");
  }
  char text[40];
  // tm_year counts from 1900 and tm_mon from 0, so month 0 indexes "Jan" directly.
  std::snprintf(text, sizeof text, "%04d-%s-%02d %02d:%02d:%02d ", local.tm_year + 1900,
                months[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return log << text;
}

std::ostream& LogTimestamp(std::ostream& log) { return WriteTimestamp(log, std::time(nullptr)); }

std::ostream& LogWideLine(const std::wstring& text) {
  return GetLogstream() << ToNarrowString(text) << std::endl;
}

void LogWideLineStamped(std::ostream& log, const std::wstring& text) {
  LogTimestamp(log);
  LogWideLine(text);
}

void LogLineStamped(std::ostream& log, const std::string& text) {
  LogTimestamp(log) << text << std::endl;
}

}  // namespace Orvex
