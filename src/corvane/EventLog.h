#pragma once
#include <string>

namespace Orvex {

// Reports an error to the system log as "corvane: " and the message; for errors that happen
// before the log file exists. Reports no failure of its own.
void ReportEventLogError(const std::wstring& message);

}  // namespace Orvex
