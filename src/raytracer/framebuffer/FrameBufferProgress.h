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
    virtual void SetProgress(std::uint64_t done) = 0;
    virtual void Finish() = 0;

protected:
    ~FrameBufferProgress() = default;
};

} // namespace Orvex
