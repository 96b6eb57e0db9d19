#pragma once
// Waits of a Ruby thread that let the other Ruby threads run, by the rule of RubyBoundary.h.
#include <chrono>
#include <functional>

namespace CorvaneRubyExtension {

using WaitClock = std::chrono::steady_clock;

// Waits until `fd` is readable or `deadline` passes, without the interpreter lock. An interrupt
// (Thread#raise, a signal, a kill) only wakes the wait; interrupts, and a thread switch that was
// due as the wait began, are handled after it, where a raise leaves as RubyJump. True when `fd`
// is readable.
bool WaitWithoutRubyLock(int fd, WaitClock::time_point deadline);

// For clean-up while a RubyJump unwinds: runs `work`, which must not touch the interpreter,
// without the lock when it can and with it when a raise is already pending. It never raises
// and leaves interrupts pending; an exception of `work` is thrown again here.
void RunQuietlyWithoutRubyLock(const std::function<void()>& work);

}  // namespace CorvaneRubyExtension
