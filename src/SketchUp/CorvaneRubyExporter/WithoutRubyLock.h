#pragma once
// Native waits with the interpreter lock released, so that other Ruby threads run meanwhile.
// Host Ruby thread only.
#include <functional>

namespace CorvaneRubyExtension {

// Runs `work`, which must not touch the interpreter, without the interpreter lock. When the
// interpreter wants the thread back (a signal, Thread#raise) `interrupt` runs on another
// thread and must make the work end soon; the interrupt itself is handled once the method
// body has returned, so no raise jumps over native frames here. When an interrupt is already
// pending the work runs with the lock held. An exception of `work` is thrown again here.
void WithoutRubyLock(const std::function<void()>& work, const std::function<void()>& interrupt);

}  // namespace CorvaneRubyExtension
