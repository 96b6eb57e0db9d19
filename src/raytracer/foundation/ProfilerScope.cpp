/*
 * Times scopes by two readings of LocalTimeNow and reports both ends to the recorder given at
 * construction. Each thread owns one recorder slot, while the epoch is common to the process. The
 * epoch is written once and then published by an atomic flag, so readers need no lock.
 */
#include "foundation/ProfilerScope.h"

#include "foundation/LocalTime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace Orvex::Profiler {
namespace {

// A null text becomes empty. strncpy leaves a text of 127 or more characters without a terminator,
// hence the explicit last byte.
void CopyText(char (&field)[Scope::TextSize], const char* text) {
  if (text == nullptr) {
    field[0] = '\0';
    return;
  }
  std::strncpy(field, text, Scope::TextSize - 1);
  field[Scope::TextSize - 1] = '\0';
}

// The division is between integers, so 1999 microseconds give 1.0 and not 1.999.
double WholeMilliseconds(const boost::posix_time::time_duration& span) {
  return static_cast<double>(span.total_microseconds() / 1000);
}

thread_local std::unique_ptr<RecorderInterface> threadRecorder;

std::once_flag epochOnce;
std::atomic<bool> epochSet{false};
Time epoch;

}  // namespace

Scope::Scope() = default;

Scope::Scope(const char* file, const char* function, int line, const char* label, RecorderInterface* recorder)
    : line(line), thread(static_cast<std::uint32_t>(::gettid())), recorder(recorder) {
  CopyText(this->file, file);
  CopyText(this->function, function);
  CopyText(this->label, label);
  // Read after the texts are copied, so that copying is not timed; the recorder's own BeginScope
  // does count towards the duration.
  start = LocalTimeNow();
  if (recorder != nullptr) recorder->BeginScope(*this);
}

// The recorder member keeps its null default here, so End on a copy reports to nobody. Assignment
// leaves the target's recorder as it was.
Scope::Scope(const Scope& other) { CopyRecord(other); }

Scope& Scope::operator=(const Scope& other) {
  if (this != &other) CopyRecord(other);
  return *this;
}

void Scope::CopyRecord(const Scope& other) {
  start = other.start;
  end = other.end;
  std::memcpy(file, other.file, TextSize);
  std::memcpy(function, other.function, TextSize);
  std::memcpy(label, other.label, TextSize);
  line = other.line;
  thread = other.thread;
}

void Scope::End() {
  end = LocalTimeNow();
  if (recorder != nullptr) recorder->EndScope(*this);
}

double Scope::DurationMilliseconds() const { return WholeMilliseconds(end - start); }

RecorderInterface* GetThreadRecorder() { return threadRecorder.get(); }

void SetThreadRecorder(std::unique_ptr<RecorderInterface> recorder) {
  // Two nulls compare equal as well, and releasing a null pointer does nothing.
  if (recorder.get() == threadRecorder.get()) {
    // Already owned by the slot: the second owner must let go.
    static_cast<void>(recorder.release());
    return;
  }
  threadRecorder = std::move(recorder);
}

void EnsureProfilerEpoch() {
  std::call_once(epochOnce, [] {
    epoch = LocalTimeNow();
    // Pairs with the acquire load in GetProfilerEpoch: a thread that sees true also sees the
    // finished epoch.
    epochSet.store(true, std::memory_order_release);
  });
}

Time GetProfilerEpoch() {
  if (epochSet.load(std::memory_order_acquire)) return epoch;
  return Time(boost::gregorian::date(1970, 1, 1));
}

double MillisecondsSinceEpoch(const Time& time) { return WholeMilliseconds(time - GetProfilerEpoch()); }

std::ostream& operator<<(std::ostream& out, ThreadIdText thread) {
  if (thread.id == 0) return out << "{Not-any-thread}";
  // The hexadecimal setting would otherwise stick to the caller's stream.
  const std::ios_base::fmtflags flags = out.flags();
  out << std::hex << std::nouppercase << thread.id;
  out.flags(flags);
  return out;
}

}  // namespace Orvex::Profiler
