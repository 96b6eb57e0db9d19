#pragma once
// The window library's diagnostics go to the program's log, one line each with the source
// place the library names, not to the terminal: what the user must act on the program says
// itself.
#include <wx/log.h>

namespace Orvex {

class WindowLibraryLog final : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;
};

// Makes a new WindowLibraryLog the library's log target, which the library owns from then on
// (its start-up and clean-up delete the target they find); the one before goes.
void InstallWindowLibraryLog();

}  // namespace Orvex
