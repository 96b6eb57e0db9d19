#include "CorvaneRubyExporter/WithoutRubyLock.h"

#include <ruby.h>
#include <ruby/thread.h>

#include <exception>

namespace CorvaneRubyExtension {
namespace {

struct Call {
  const std::function<void()>* work;
  const std::function<void()>* interrupt;
  bool ran = false;
  std::exception_ptr failure;
};

void* RunWork(void* data) {
  auto* call = static_cast<Call*>(data);
  call->ran = true;
  try {
    (*call->work)();
  } catch (...) {
    call->failure = std::current_exception();
  }
  return nullptr;
}

void Interrupt(void* data) {
  const auto* call = static_cast<const Call*>(data);
  try {
    (*call->interrupt)();
  } catch (...) {
    // Nothing here may throw into the interpreter; the work then ends by itself.
  }
}

// What another thread raised while a due thread switch ran here, with its jump state.
struct HeldRaise {
  // The error stays reachable for the collector while it is held.
  HeldRaise() { rb_gc_register_address(&error); }
  VALUE error = Qnil;
  int state = 0;
};

HeldRaise& Held() {
  static HeldRaise held;
  return held;
}

VALUE CheckInterrupts(VALUE) {
  rb_thread_check_ints();
  return Qnil;
}

// Only a thread switch or the interpreter's deferred work is due, no raise or signal: it runs
// now, so that the wait can give up the lock. A raise that another thread makes meanwhile is
// held until the method's end, as it would have been left pending.
void RunDueInterrupts() {
  int state = 0;
  rb_protect(CheckInterrupts, Qnil, &state);
  if (state == 0) return;
  HeldRaise& held = Held();
  held.error = rb_errinfo();
  held.state = state;
  rb_set_errinfo(Qnil);
}

bool RaisePending() { return Held().state != 0 || rb_thread_interrupted(rb_thread_current()); }

}  // namespace

void WithoutRubyLock(const std::function<void()>& work, const std::function<void()>& interrupt) {
  Call call{&work, &interrupt, false, nullptr};
  // The variant that leaves pending interrupts to the interpreter's next check. It refuses
  // to start while any interrupt is due, also a mere request to switch threads.
  rb_thread_call_without_gvl2(&RunWork, &call, &Interrupt, &call);
  while (!call.ran && !RaisePending()) {
    RunDueInterrupts();
    if (!RaisePending()) rb_thread_call_without_gvl2(&RunWork, &call, &Interrupt, &call);
  }
  // With a raise or signal pending the work runs with the lock held; it lands afterwards.
  if (!call.ran) RunWork(&call);
  if (call.failure) std::rethrow_exception(call.failure);
}

void RaiseHeldInterrupt() {
  HeldRaise& held = Held();
  if (held.state == 0) return;
  const VALUE error = held.error;
  const int state = held.state;
  held.error = Qnil;
  held.state = 0;
  if (RTEST(rb_obj_is_kind_of(error, rb_eException))) rb_exc_raise(error);
  rb_jump_tag(state);
}

}  // namespace CorvaneRubyExtension
