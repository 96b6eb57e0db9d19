/*
 * Keeps two process-wide records, each behind its own mutex: the time the process start was
 * recorded and a single named timer. Starting the timer also records the process start if nothing
 * has yet; logging stamps the stop time and prints the difference.
 */
#include "scene/NamedTimer.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <mutex>

namespace Orvex {

namespace {

struct NamedTimer {
    std::mutex mutex;
    std::string name;
    TimeStamp start{boost::date_time::min_date_time};
    TimeStamp stop{boost::date_time::min_date_time};
};

NamedTimer& GetTimer()
{
    static NamedTimer timer;
    return timer;
}

struct ProcessStart {
    std::mutex mutex;
    std::optional<TimeStamp> stamp;
};

ProcessStart& GetProcessStartRecord()
{
    static ProcessStart start;
    return start;
}

} // namespace

TimeStamp CurrentTimeStamp()
{
    return boost::posix_time::microsec_clock::local_time();
}

std::int64_t ElapsedMilliseconds(const TimeStamp& start, const TimeStamp& stop)
{
    return (stop - start).total_milliseconds();
}

double ElapsedSeconds(const TimeStamp& start, const TimeStamp& stop)
{
    // A span of 1.2349 s counts as 1234 whole milliseconds and gives 1.234.
    return static_cast<double>(ElapsedMilliseconds(start, stop)) * 0.001;
}

void RecordProcessStart()
{
    ProcessStart& record = GetProcessStartRecord();
    const std::lock_guard lock(record.mutex);
    // Only the first call stamps; later ones leave the value as it is.
    if (!record.stamp)
        record.stamp = CurrentTimeStamp();
}

std::optional<TimeStamp> GetProcessStart()
{
    ProcessStart& record = GetProcessStartRecord();
    const std::lock_guard lock(record.mutex);
    return record.stamp;
}

void StartNamedTimer(const std::string& name)
{
    // Done before the timer's lock is taken, so the two mutexes are not held together.
    RecordProcessStart();
    NamedTimer& timer = GetTimer();
    const std::lock_guard lock(timer.mutex);
    timer.start = CurrentTimeStamp();
    timer.name = name;
}

void LogNamedTimer(std::ostream& out)
{
    NamedTimer& timer = GetTimer();
    const std::lock_guard lock(timer.mutex);
    // The start stays untouched, so logging again measures from the same start. Before any start
    // the name is empty and nothing is written.
    timer.stop = CurrentTimeStamp();
    if (!timer.name.empty())
        out << timer.name << ": " << ElapsedSeconds(timer.start, timer.stop) << std::endl;
}

} // namespace Orvex
