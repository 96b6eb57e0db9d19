/*
 * Converts the wide message to UTF-8 and sends it, prefixed, to the system log.
 */
#include "corvane/EventLog.h"

#include "platform/SystemLog.h"
#include "platform/Utf.h"

namespace Orvex {

void ReportEventLogError(const std::wstring& message) {
  platform::ReportToSystemLog("corvane: " + platform::WideToUtf8(message));
}

}  // namespace Orvex
