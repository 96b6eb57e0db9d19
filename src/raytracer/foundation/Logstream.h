#pragma once
// The process-wide log: a narrow output stream whose text goes to a text signal
// (the message window) and to the log file. There are no levels; write lines with
// the usual insertion operators and end each with std::endl.
#include "foundation/LogLineBuffer.h"
#include "foundation/LoggingOutputFilter.h"
#include "foundation/LogLines.h"

#include <fstream>
#include <ostream>
#include <string>

namespace Orvex {

class Logstream : public std::ostream {
public:
  using LoggingOutputFilter = LogDetail::LoggingOutputFilter;
  using TextSignal = LoggingOutputFilter::TextSignal;

  // Not yet opened: every write fails (bad state) and nothing reaches the
  // listeners or a file.
  Logstream();
  ~Logstream() override;

  Logstream(const Logstream&) = delete;
  Logstream& operator=(const Logstream&) = delete;

  // Opens the file (truncated) and starts the flow of text. A file that cannot be
  // opened is no error: the listeners go on receiving every chunk.
  void OpenFile(const std::wstring& path);

  boost::signals2::connection Connect(const TextSignal::slot_type& slot);

private:
  LoggingOutputFilter filter;
  std::ofstream file;
  LogDetail::LogLineBuffer lines;
};

// Built on first use and destroyed at process exit.
Logstream& GetLogstream();

}  // namespace Orvex
