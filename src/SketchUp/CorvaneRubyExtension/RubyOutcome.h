#pragma once
// How a method body ends. A native failure is caught inside the body and recorded; the Ruby
// error is raised by Finish, once every native object of the body is gone, so that the
// interpreter's jump never crosses a native frame.
#include <ruby.h>

#include <memory>
#include <string>

#include "CorvaneRubyExporter/RubyExporter.h"

namespace CorvaneRubyExtension {

class RubyOutcome {
 public:
  enum Kind { Value = 0, Error = 1, JumpTag = 2 };

  static RubyOutcome FromValue(VALUE value) { return RubyOutcome(Value, value); }
  static RubyOutcome FromJumpTag(int state) { return RubyOutcome(JumpTag, INT2FIX(state)); }

  // Returns the value, raises the error or repeats the interpreter's jump.
  VALUE Finish() const;

  // The error to raise: `errorClass` is a constant of the module Corvane, looked up when it is
  // raised; a class the scripts did not define raises the interpreter's NameError.
  friend RubyOutcome MakeRubyError(const char* errorClass, const std::string& message);

 private:
  RubyOutcome(Kind kind, VALUE value) : kind_(kind), value_(value) {}

  Kind kind_;
  VALUE value_;
  VALUE message_ = Qnil;
};

RubyOutcome MakeRubyError(const char* errorClass, const std::string& message);

// CVIOError: "Connection lost" when the exporter is no longer connected, else `message`.
RubyOutcome RaiseExporterError(const Orvex::RubyExporter& exporter, const std::string& message);

// The common body of a sending method: `work` returns the method's value; a pipe failure
// gives CVIOError and any other failure CVUnknownException, both with `message`.
template <class Work>
RubyOutcome SendingBody(const char* message, Work&& work) {
  try {
    return RubyOutcome::FromValue(work());
  } catch (const Orvex::OrvexIOException&) {
    return MakeRubyError("CVIOError", message);
  } catch (...) {
    return MakeRubyError("CVUnknownException", message);
  }
}

// Builds a record of type Record, lets `fill` set its fields and sends it through the
// exporter, all inside SendingBody's failure mapping.
template <class Record, class Fill>
RubyOutcome SendRecord(const char* message, Fill&& fill) {
  return SendingBody(message, [&] {
    auto record = std::make_shared<Record>();
    fill(*record);
    Orvex::GetExporter().Send(record);
    return Qnil;
  });
}

}  // namespace CorvaneRubyExtension
