/*
 * Turns work counts into an overall fraction and throttled status text. Begin fixes the text, the
 * total and the part of the fraction that later SetProgress calls fill, and Finish measures the
 * time since Begin.
 */
#include "renderer/ProgressReporter.h"

#include "foundation/Logstream.h"
#include "foundation/MemoryQueries.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <string>

namespace Orvex {

namespace {

constexpr std::int64_t ReportGapMicroseconds = 250000;

boost::posix_time::ptime UniversalTime()
{
    return boost::posix_time::microsec_clock::universal_time();
}

} // namespace

ProgressReporter::ProgressReporter(StatusCallback status, Clock clock)
    : status_(std::move(status)), clock_(clock ? std::move(clock) : Clock(UniversalTime))
{
}

std::int64_t ProgressReporter::NowMicroseconds() const
{
    static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return (clock_() - epoch).total_microseconds();
}

void ProgressReporter::Begin(const std::wstring& text, std::uint64_t total, std::optional<float> rangeStart,
                             std::optional<float> rangeEnd)
{
    text_ = text;
    done_ = 0;
    total_ = total;
    start_ = NowMicroseconds();
    lastReport_ = start_;
    if (status_)
        status_(text_);
    if (rangeStart)
        fraction_ = *rangeStart;
    // Without an end the range is empty, so progress leaves the fraction where it stands.
    rangeStart_ = fraction_;
    rangeEnd_ = rangeEnd.value_or(fraction_.load());
}

void ProgressReporter::SetProgress(std::uint64_t done)
{
    const std::uint64_t total = total_;
    if (total != 0) {
        done_ = done;
        // With a range of 0.2 to 0.6, 50 of 200 gives 0.2 + 0.25 * 0.4 = 0.3.
        fraction_ = rangeStart_ + static_cast<float>(done) / static_cast<float>(total) * (rangeEnd_ - rangeStart_);
    }
    MaybeReport();
}

void ProgressReporter::MaybeReport()
{
    // A zero total leaves done_ at 0, so this test also prevents the division by zero below.
    // Checking the time before locking spares workers the mutex on most calls.
    if (done_ == 0 || NowMicroseconds() <= lastReport_ + ReportGapMicroseconds)
        return;
    const std::lock_guard lock(mutex_);
    // Another worker may have reported while this one waited for the lock.
    if (NowMicroseconds() <= lastReport_ + ReportGapMicroseconds)
        return;
    const std::wstring text = text_ + L" " + std::to_wstring(done_ * 100 / total_) + L"%";
    if (status_)
        status_(text);
    // Stamped after the callback returns, so a slow callback doesn't use up the gap.
    lastReport_ = NowMicroseconds();
}

void ProgressReporter::Finish()
{
    // Integer division drops the fraction: 1.9 seconds is reported as 1.
    const std::int64_t seconds = (NowMicroseconds() - start_) / 1000000;
    if (status_)
        status_(text_ + L" completed in " + std::to_wstring(seconds) + L" seconds");
}

void LogMemoryMark(const std::string& name)
{
    GetLogstream() << "Memory mark " << name << ": " << GetWorkingSetSize() << std::endl;
}

} // namespace Orvex
