#pragma once
// One pixel's lock: a byte that a thread holds for the few instructions of an append or a
// copy. Appends to one pixel rarely meet, so a waiter spins, and yields once the holder seems
// to have lost its core.
#include <atomic>
#include <thread>

namespace Orvex {

class PixelLock {
public:
    PixelLock() = default;
    // A copied pixel gets a lock of its own, free.
    PixelLock(const PixelLock&) noexcept {}
    PixelLock& operator=(const PixelLock&) noexcept { return *this; }

    void lock() noexcept
    {
        int spins = 0;
        while (held.exchange(true, std::memory_order_acquire))
            while (held.load(std::memory_order_relaxed)) {
                if (++spins < kSpinsBeforeYield)
                    __builtin_ia32_pause();
                else
                    std::this_thread::yield();
            }
    }
    void unlock() noexcept { held.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 256;

    std::atomic<bool> held{false};
};

} // namespace Orvex
