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

}  // namespace

void WithoutRubyLock(const std::function<void()>& work, const std::function<void()>& interrupt) {
  Call call{&work, &interrupt, false, nullptr};
  // The variant that leaves pending interrupts to the interpreter's next check.
  rb_thread_call_without_gvl2(&RunWork, &call, &Interrupt, &call);
  // With an interrupt already pending (a signal such as the end of a child) the interpreter
  // does not start the work; it then runs with the lock held.
  if (!call.ran) RunWork(&call);
  if (call.failure) std::rethrow_exception(call.failure);
}

}  // namespace CorvaneRubyExtension
