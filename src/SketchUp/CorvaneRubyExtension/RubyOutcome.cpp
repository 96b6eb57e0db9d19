#include "CorvaneRubyExtension/RubyOutcome.h"

#include "CorvaneRubyExporter/WithoutRubyLock.h"

namespace CorvaneRubyExtension {

VALUE RubyOutcome::Finish() const {
  RaiseHeldInterrupt();
  switch (kind_) {
    case Value:
      return value_;
    case Error: {
      const VALUE corvane = rb_const_get(rb_cObject, rb_intern("Corvane"));
      const VALUE errorClass = rb_const_get(corvane, SYM2ID(value_));
      // The text is never read as a format.
      rb_raise(errorClass, "%s", RSTRING_PTR(message_));
    }
    case JumpTag:
      rb_jump_tag(FIX2INT(value_));
  }
  return Qnil;
}

RubyOutcome MakeRubyError(const char* errorClass, const std::string& message) {
  RubyOutcome outcome(RubyOutcome::Error, ID2SYM(rb_intern(errorClass)));
  outcome.message_ = rb_utf8_str_new(message.data(), static_cast<long>(message.size()));
  return outcome;
}

RubyOutcome RaiseExporterError(const Orvex::RubyExporter& exporter, const std::string& message) {
  return MakeRubyError("CVIOError", exporter.IsConnected() ? message : "Connection lost");
}

}  // namespace CorvaneRubyExtension
