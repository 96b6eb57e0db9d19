/*
 * Writes each wxWidgets log record to the program's log as a prefixed line, adding file and line
 * number when the record names a file.
 */
#include "corvane/gui/WindowLibraryLog.h"

#include <memory>
#include <string>

#include "foundation/Logstream.h"

namespace Orvex {

void WindowLibraryLog::DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo& info) {
  std::string line = "Window library: " + message.utf8_string();
  if (info.filename != nullptr) line += " (" + std::string(info.filename) + ":" + std::to_string(info.line) + ")";
  GetLogstream() << line << std::endl;
}

void InstallWindowLibraryLog() {
  // SetActiveTarget returns the old target for the caller to delete, which `previous` does on
  // leaving.
  const std::unique_ptr<wxLog> previous(wxLog::SetActiveTarget(std::make_unique<WindowLibraryLog>().release()));
}

}  // namespace Orvex
