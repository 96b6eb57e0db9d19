#pragma once
// Timed scopes and the per-thread recorder that is told when they begin and end.
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <memory>
#include <ostream>

namespace Orvex::Profiler {

using Time = boost::posix_time::ptime;

class Scope;

class RecorderInterface {
public:
  virtual ~RecorderInterface() = default;
  virtual void BeginScope(const Scope& scope) = 0;
  virtual void EndScope(const Scope& scope) = 0;
};

// One timed scope. Texts are kept to their first 127 characters.
class Scope {
public:
  static constexpr std::size_t TextSize = 128;

  // Line -1, thread 0, empty texts, no times, no recorder.
  Scope();
  // Takes the start time, then tells the recorder (when not null).
  Scope(const char* file, const char* function, int line, const char* label, RecorderInterface* recorder);

  // Copies leave the recorder out: a copy is a record, not a live scope.
  Scope(const Scope& other);
  Scope& operator=(const Scope& other);

  // Takes the end time, then tells the recorder.
  void End();

  const char* GetFile() const { return file; }
  const char* GetFunction() const { return function; }
  const char* GetLabel() const { return label; }
  int GetLine() const { return line; }
  std::uint32_t GetThread() const { return thread; }
  const Time& GetStart() const { return start; }
  const Time& GetEnd() const { return end; }

  // Whole milliseconds of end - start, truncated towards zero.
  double DurationMilliseconds() const;

private:
  void CopyRecord(const Scope& other);

  Time start;
  Time end;
  char file[TextSize] = {};
  char function[TextSize] = {};
  char label[TextSize] = {};
  int line = -1;
  std::uint32_t thread = 0;
  RecorderInterface* recorder = nullptr;
};

// The calling thread's recorder, null when none is installed.
RecorderInterface* GetThreadRecorder();
// Installs the recorder for the calling thread, deleting the one it replaces;
// null removes it. Installing the recorder already in place keeps it.
void SetThreadRecorder(std::unique_ptr<RecorderInterface> recorder);

// The time origin of start offsets: set by the first call to EnsureProfilerEpoch
// and kept for the rest of the process; 1970-01-01 00:00 until then.
void EnsureProfilerEpoch();
Time GetProfilerEpoch();
// (time - epoch) in whole milliseconds.
double MillisecondsSinceEpoch(const Time& time);

// Writes a thread id: 0 as "{Not-any-thread}", others in lower-case hexadecimal.
struct ThreadIdText {
  std::uint32_t id;
};
std::ostream& operator<<(std::ostream& out, ThreadIdText thread);

}  // namespace Orvex::Profiler
