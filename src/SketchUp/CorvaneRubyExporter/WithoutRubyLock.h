#pragma once
// Native waits with the interpreter lock released, so that other Ruby threads run meanwhile.
// Host Ruby thread only.
#include <functional>

namespace CorvaneRubyExtension {

// Runs `work`, which must not touch the interpreter, without the interpreter lock. When the
// interpreter wants the thread back (a signal, Thread#raise) `interrupt` runs on another
// thread and must make the work end soon; the interrupt itself is handled once the method
// body has returned, so no raise jumps over native frames here. A thread switch that is due
// as the wait begins runs first; when a raise or signal is already pending the work runs with
// the lock held. An exception of `work` is thrown again here.
void WithoutRubyLock(const std::function<void()>& work, const std::function<void()>& interrupt);

// Raises what another thread raised while a wait's due thread switch ran, which would otherwise
// have stayed pending. Called where a method body ends, with no native object left; nothing
// when none.
void RaiseHeldInterrupt();

}  // namespace CorvaneRubyExtension
