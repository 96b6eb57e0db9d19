#pragma once
// The one rule between the interpreter and our code. The interpreter ends a raise, a throw or
// a kill with a long jump, which skips the destructors of every C++ frame it crosses. So every
// call into the interpreter that can raise runs under Protect (rb_protect): a jump it caught
// becomes a RubyJump, a C++ exception that unwinds our frames normally. Every method body runs
// under RubyMethod, the outermost of our frames, which repeats the jump (rb_jump_tag) once all
// destructors have run. Waits that block release the interpreter lock through the waits of
// RubyWaits.h, whose unblocking function only wakes the wait; an interrupt that came meanwhile
// is handled after the wait, through Protect.
#include <ruby.h>

#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace CorvaneRubyExtension {

// A jump of the interpreter caught by Protect, with what the interpreter needs to repeat it.
// The error is kept from the collector while the jump travels. Host Ruby thread only.
class RubyJump {
 public:
  // Takes the pending error; an exception is cleared from $!, so that clean-up runs without it.
  explicit RubyJump(int state);

  int State() const { return state_; }
  // The exception, or what the interpreter holds for a throw or a kill.
  VALUE Error() const;

 private:
  class HeldError;
  int state_;
  std::shared_ptr<const HeldError> error_;
};

namespace Detail {

template <class Call>
struct ProtectedCall {
  using Result = std::invoke_result_t<Call&>;
  using Slot = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;

  explicit ProtectedCall(Call& target) : call(&target) {}

  Call* const call;
  Slot result{};
  std::exception_ptr failure;

  // Runs in rb_protect's frame: a raise jumps out of here, so nothing here has a destructor
  // to skip, and a C++ exception is caught before it could cross the interpreter's frames.
  static VALUE Run(VALUE data) {
    auto* self = reinterpret_cast<ProtectedCall*>(data);
    try {
      if constexpr (std::is_void_v<Result>) {
        (*self->call)();
        self->result = true;
      } else {
        self->result.emplace((*self->call)());
      }
    } catch (...) {
      self->failure = std::current_exception();
    }
    return Qnil;
  }
};

// The jump of a RubyJump caught by RubyMethod, done where no native object is left.
[[noreturn]] void RepeatJump(int state, VALUE error);

}  // namespace Detail

// call() under rb_protect; a raise leaves as RubyJump, a C++ exception of `call` as itself.
// `call` may call the interpreter freely, but a raise jumps straight out of it: it must not own
// an object with a destructor while it does.
template <class Call>
auto Protect(Call&& call) -> std::invoke_result_t<Call&> {
  using Invocation = Detail::ProtectedCall<std::remove_reference_t<Call>>;
  Invocation invocation(call);
  int state = 0;
  rb_protect(&Invocation::Run, reinterpret_cast<VALUE>(&invocation), &state);
  if (state != 0) throw RubyJump(state);
  if (invocation.failure) std::rethrow_exception(invocation.failure);
  if constexpr (!std::is_void_v<typename Invocation::Result>) return std::move(*invocation.result);
}

// How a method body ends: with its value, or with one of the scripts' error classes (a
// constant of the module Corvane, looked up when it is raised) and a text.
class RubyOutcome {
 public:
  static RubyOutcome FromValue(VALUE value) { return RubyOutcome(value); }
  friend RubyOutcome MakeRubyError(const char* errorClass, std::string message);

  bool IsError() const { return errorClass_ != nullptr; }
  VALUE Value() const { return value_; }
  const char* ErrorClass() const { return errorClass_; }
  const std::string& Message() const { return message_; }

 private:
  explicit RubyOutcome(VALUE value) : value_(value) {}

  VALUE value_;
  const char* errorClass_ = nullptr;
  std::string message_;
};

RubyOutcome MakeRubyError(const char* errorClass, std::string message);

namespace Detail {

// The error class and the message of an error outcome as Ruby values; may raise NameError.
std::pair<VALUE, VALUE> RubyError(const RubyOutcome& outcome);
// CVUnknownException for the native failure being handled, with its text when it has one.
RubyOutcome UnmappedFailure();

}  // namespace Detail

// The frame that Ruby calls: runs `body` (giving a VALUE or a RubyOutcome), then, with every
// native object of the body destroyed, returns its value, raises its error (rb_raise with
// "%s", so the text is never read as a format) or repeats the interpreter's jump. A native
// failure that the body let through raises CVUnknownException with its text.
template <class Body>
VALUE RubyMethod(Body&& body) {
  int state = 0;
  volatile VALUE jumpError = Qnil;
  volatile VALUE result = Qnil;
  volatile VALUE errorClass = Qnil;
  volatile VALUE message = Qnil;
  using Outcome = std::invoke_result_t<Body&>;
  static_assert(std::is_same_v<Outcome, RubyOutcome> || std::is_same_v<Outcome, VALUE>,
                "a method body gives a VALUE or a RubyOutcome");
  try {
    const Outcome outcome = body();
    if constexpr (std::is_same_v<Outcome, RubyOutcome>) {
      if (outcome.IsError()) {
        const std::pair<VALUE, VALUE> error = Detail::RubyError(outcome);
        errorClass = error.first;
        message = error.second;
      } else {
        result = outcome.Value();
      }
    } else {
      result = outcome;
    }
  } catch (const RubyJump& jump) {
    state = jump.State();
    jumpError = jump.Error();
  } catch (...) {
    try {
      const std::pair<VALUE, VALUE> error = Detail::RubyError(Detail::UnmappedFailure());
      errorClass = error.first;
      message = error.second;
    } catch (const RubyJump& jump) {
      state = jump.State();
      jumpError = jump.Error();
    }
  }
  // Nothing native is left: the interpreter may jump from here.
  if (state != 0) Detail::RepeatJump(state, jumpError);
  if (!NIL_P(errorClass)) rb_raise(errorClass, "%s", RSTRING_PTR(message));
  return result;
}

// The top-level constant `name`, or nil when it is not defined.
VALUE TopLevelConstant(const char* name);

// What a call of the host's own code gave: its value, or the class and message of its raise.
struct HostCallResult {
  VALUE value = Qnil;
  std::optional<std::string> error;
};

// receiver.method(arguments) for a caller that maps the host's failures itself. Interrupts of
// other threads and signals are held back until the call has returned (Thread.handle_interrupt)
// and then leave as RubyJump, so that such a mapping never swallows them.
HostCallResult CallHost(VALUE receiver, const char* method, std::initializer_list<VALUE> arguments);

}  // namespace CorvaneRubyExtension
