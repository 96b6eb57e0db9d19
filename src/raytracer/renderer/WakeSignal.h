#pragma once
// A flag with a condition: set by any thread that has work for the render thread, waited on
// (and cleared) by the render thread.
#include <condition_variable>
#include <mutex>

namespace Orvex {

class WakeSignal {
public:
    void Set();
    void Reset();
    // Until the flag is set; clears it.
    void Wait();

private:
    bool flag_ = false;
    std::condition_variable condition_;
    std::mutex mutex_;
};

} // namespace Orvex
