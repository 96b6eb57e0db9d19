#pragma once
// Where the store's long passes report their progress: the region renderer hands in its
// progress reporter through this.
#include <cstdint>
#include <string>

namespace Orvex {

class FrameBufferProgress {
public:
    // Begin and Finish run on the thread that owns the pass; SetProgress on the workers.
    virtual void Begin(const std::wstring& text, std::uint64_t total) = 0;
    // A task whose progress carries the overall fraction from rangeStart to rangeEnd; a sink
    // that keeps no fraction begins it as any other.
    virtual void BeginInRange(const std::wstring& text, std::uint64_t total, float /*rangeStart*/,
                              float /*rangeEnd*/)
    {
        Begin(text, total);
    }
    virtual void SetProgress(std::uint64_t done) = 0;
    virtual void Finish() = 0;

protected:
    ~FrameBufferProgress() = default;
};

} // namespace Orvex
