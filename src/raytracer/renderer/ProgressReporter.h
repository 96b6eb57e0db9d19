#pragma once
// Reports the progress of one long task at a time as status text, at most four times a second,
// and the task's duration when it ends.
#include "framebuffer/FrameBufferProgress.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace Orvex {

class ProgressReporter final : public FrameBufferProgress {
public:
    using StatusCallback = std::function<void(const std::wstring&)>;
    // UTC at microsecond resolution; replaceable so that tests can step time.
    using Clock = std::function<boost::posix_time::ptime()>;

    explicit ProgressReporter(StatusCallback status, Clock clock = {});

    // Starts a task and reports its text. Without a range the overall fraction stays where it is.
    void Begin(const std::wstring& text, std::uint64_t total, std::optional<float> rangeStart,
               std::optional<float> rangeEnd);
    void Begin(const std::wstring& text, std::uint64_t total) override { Begin(text, total, {}, {}); }
    void BeginInRange(const std::wstring& text, std::uint64_t total, float rangeStart, float rangeEnd) override
    {
        Begin(text, total, rangeStart, rangeEnd);
    }
    // Any thread, also workers of a parallel loop.
    void SetProgress(std::uint64_t done) override;
    void MaybeReport();
    // Reports the task text, " completed in ", the whole seconds and " seconds".
    void Finish() override;

    float GetFraction() const { return fraction_; }
    void SetFraction(float fraction) { fraction_ = fraction; }

private:
    std::int64_t NowMicroseconds() const;

    std::atomic<float> fraction_{0.0f};
    float rangeStart_ = 0.0f;
    float rangeEnd_ = 0.0f;
    StatusCallback status_;
    Clock clock_;
    std::mutex mutex_;
    std::atomic<std::int64_t> lastReport_{0};
    std::int64_t start_ = 0;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::wstring text_;
};

// Logs "Memory mark <name>: <working-set bytes>".
void LogMemoryMark(const std::string& name);

} // namespace Orvex
