#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Orvex {

// Local date-time at microsecond resolution.
using TimeStamp = boost::posix_time::ptime;

TimeStamp CurrentTimeStamp();
std::int64_t ElapsedMilliseconds(const TimeStamp& start, const TimeStamp& stop);
// Whole milliseconds times 0.001: seconds with millisecond resolution.
double ElapsedSeconds(const TimeStamp& start, const TimeStamp& stop);

// Recorded once, by whichever comes first: the render thread's start or the first named timer.
void RecordProcessStart();
std::optional<TimeStamp> GetProcessStart();

// Starts the one named timer (StartFinalImageTimer).
void StartNamedTimer(const std::string& name);
// Stops it; when it has a name, writes the name, ": " and the elapsed seconds as one line.
void LogNamedTimer(std::ostream& out);

} // namespace Orvex
