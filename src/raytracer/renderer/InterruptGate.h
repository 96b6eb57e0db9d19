#pragma once
// Decides when a change from outside may cut the current tracing pass short: while the gate is
// disarmed (from the start of a region until its first display update) the request is held and
// raised when the gate is armed again.
#include <mutex>

namespace Orvex {

class InterruptGate {
public:
    void RequestInterrupt();
    // Clears the interrupt and any held request.
    void ClearInterrupt();
    void Arm();
    // Holds a raised interrupt until the next Arm; returns whether the gate was armed.
    bool Disarm();

private:
    bool armed_ = false;
    bool deferred_ = false;
    std::mutex mutex_;
};

// Disarms the gate for its scope and arms it again afterwards when it had been armed.
class ScopedInterruptHold {
public:
    explicit ScopedInterruptHold(InterruptGate& gate) : gate_(gate), wasArmed_(gate.Disarm()) {}
    ~ScopedInterruptHold()
    {
        if (wasArmed_)
            gate_.Arm();
    }
    ScopedInterruptHold(const ScopedInterruptHold&) = delete;
    ScopedInterruptHold& operator=(const ScopedInterruptHold&) = delete;

private:
    InterruptGate& gate_;
    const bool wasArmed_;
};

} // namespace Orvex
