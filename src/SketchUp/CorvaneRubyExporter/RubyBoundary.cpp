/*
 * Moves Ruby errors through C++ frames and back. A RubyJump holds the pending error until
 * RubyMethod has unwound and RepeatJump puts it back, while an error outcome or an unmapped native
 * failure becomes a class and a text through RubyError. CallHost differs: a raise in the host's
 * method is caught inside the block and handed back as text.
 */
#include "CorvaneRubyExporter/RubyBoundary.h"

namespace CorvaneRubyExtension {

// Registered with the collector for as long as a jump carries it.
class RubyJump::HeldError {
 public:
  explicit HeldError(VALUE error) : error_(error) { rb_gc_register_address(&error_); }
  ~HeldError() { rb_gc_unregister_address(&error_); }
  // The collector is given the address of error_, so a copy would unregister an address that was
  // never registered. Copies of a RubyJump share one holder instead.
  HeldError(const HeldError&) = delete;
  HeldError& operator=(const HeldError&) = delete;

  VALUE Get() const { return error_; }

 private:
  VALUE error_;
};

namespace {

// The type test comes first: a throw or a kill leaves an internal value that must not be asked for
// its class.
bool IsException(VALUE error) { return RB_TYPE_P(error, T_OBJECT) && RTEST(rb_obj_is_kind_of(error, rb_eException)); }

}  // namespace

RubyJump::RubyJump(int state) : state_(state), error_(std::make_shared<const HeldError>(rb_errinfo())) {
  // A throw's or a kill's marker stays where the interpreter looks for it when the jump goes on.
  if (IsException(error_->Get())) rb_set_errinfo(Qnil);
}

VALUE RubyJump::Error() const { return error_->Get(); }

RubyOutcome MakeRubyError(const char* errorClass, std::string message) {
  RubyOutcome outcome(Qnil);
  // The pointer is kept, not the characters, so the name must outlive the outcome, as a literal
  // does; null would read as success.
  outcome.errorClass_ = errorClass;
  outcome.message_ = std::move(message);
  return outcome;
}

namespace Detail {

void RepeatJump(int state, VALUE error) {
  if (IsException(error)) rb_set_errinfo(error);
  rb_jump_tag(state);
}

std::pair<VALUE, VALUE> RubyError(const RubyOutcome& outcome) {
  const char* const className = outcome.ErrorClass();
  const std::string& text = outcome.Message();
  return Protect([className, &text] {
    const VALUE corvane = rb_const_get(rb_cObject, rb_intern("Corvane"));
    const VALUE errorClass = rb_const_get(corvane, rb_intern(className));
    return std::make_pair(errorClass, rb_utf8_str_new(text.data(), static_cast<long>(text.size())));
  });
}

// Rethrows the exception being handled to learn its type, so call it only inside a catch block;
// elsewhere the bare throw ends the program.
RubyOutcome UnmappedFailure() {
  try {
    throw;
  } catch (const std::exception& failure) {
    return MakeRubyError("CVUnknownException", failure.what());
  } catch (...) {
    return MakeRubyError("CVUnknownException", "Unknown native failure");
  }
}

}  // namespace Detail

namespace {

struct HostCall {
  VALUE receiver;
  ID method;
  const VALUE* arguments;
  int count;
  VALUE value = Qnil;
  VALUE error = Qnil;
};

VALUE InvokeHost(VALUE data) {
  const auto* call = reinterpret_cast<const HostCall*>(data);
  return rb_funcallv(call->receiver, call->method, call->count, call->arguments);
}

VALUE DescribeError(VALUE error) {
  // Calls the error's own message method, which may raise, hence the rb_protect around it. An
  // ArgumentError with "bad size" gives "ArgumentError: bad size".
  return rb_sprintf("%" PRIsVALUE ": %" PRIsVALUE, rb_obj_class(error), rb_funcall(error, rb_intern("message"), 0));
}

// The block given to Thread.handle_interrupt: the host's own raise is caught in here, so only
// an interrupt can jump out of handle_interrupt once the block is done.
VALUE HostCallBlock(VALUE, VALUE data, int, const VALUE*, VALUE) {
  auto* call = reinterpret_cast<HostCall*>(data);
  int state = 0;
  call->value = rb_protect(InvokeHost, data, &state);
  if (state == 0) return Qnil;
  const VALUE error = rb_errinfo();
  rb_set_errinfo(Qnil);
  int describeState = 0;
  const VALUE text = IsException(error) ? rb_protect(DescribeError, error, &describeState) : Qnil;
  if (describeState != 0) rb_set_errinfo(Qnil);
  call->value = Qnil;
  call->error = RB_TYPE_P(text, T_STRING) ? text : rb_str_new_cstr("Ruby error");
  return Qnil;
}

}  // namespace

HostCallResult CallHost(VALUE receiver, const char* method, std::initializer_list<VALUE> arguments) {
  HostCall call{receiver, 0, arguments.begin(), static_cast<int>(arguments.size())};
  Protect([&call, method] {
    call.method = rb_intern(method);
    VALUE deferAll = rb_hash_new();
    rb_hash_aset(deferAll, rb_cObject, ID2SYM(rb_intern("never")));
    rb_block_call(rb_cThread, rb_intern("handle_interrupt"), 1, &deferAll, HostCallBlock, reinterpret_cast<VALUE>(&call));
  });
  HostCallResult result;
  result.value = call.value;
  // Copied outside Protect, where no jump can skip the string's destructor; the guard below keeps
  // the Ruby string alive until the copy is done.
  if (!NIL_P(call.error)) result.error.emplace(RSTRING_PTR(call.error), static_cast<std::size_t>(RSTRING_LEN(call.error)));
  RB_GC_GUARD(call.error);
  return result;
}

VALUE TopLevelConstant(const char* name) {
  return Protect([name] {
    const ID id = rb_intern(name);
    // Asks first because rb_const_get raises NameError for a missing constant; an autoload can
    // still raise, which Protect turns into a RubyJump.
    return rb_const_defined(rb_cObject, id) ? rb_const_get(rb_cObject, id) : Qnil;
  });
}

}  // namespace CorvaneRubyExtension
