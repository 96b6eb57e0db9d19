#pragma once
// Helpers for writing single log lines.
#include <ctime>
#include <ostream>
#include <string>

namespace Orvex {

// Writes the local time as "2013-Sep-05 14:07:09" and one space. Throws
// std::runtime_error "could not convert calendar time to local time" (writing
// nothing) when the local time cannot be computed.
std::ostream& LogTimestamp(std::ostream& log);
std::ostream& WriteTimestamp(std::ostream& log, std::time_t when);

// Writes the text, narrowed with ToNarrowString, and std::endl to GetLogstream().
std::ostream& LogWideLine(const std::wstring& text);
// LogTimestamp on log, then LogWideLine.
void LogWideLineStamped(std::ostream& log, const std::wstring& text);
// LogTimestamp, the text and std::endl on log.
void LogLineStamped(std::ostream& log, const std::string& text);

}  // namespace Orvex
