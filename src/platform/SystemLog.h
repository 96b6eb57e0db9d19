#pragma once
#include <string_view>

namespace platform {

// Writes one error line to the system log (syslog, facility user).
void ReportToSystemLog(std::string_view message);

}  // namespace platform
