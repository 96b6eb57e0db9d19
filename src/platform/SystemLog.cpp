#include "platform/SystemLog.h"

#include <syslog.h>

#include <string>

namespace platform {

void ReportToSystemLog(std::string_view message) {
  const std::string line(message);
  ::syslog(LOG_USER | LOG_ERR, "%s", line.c_str());  // the text is data, never a format
}

}  // namespace platform
