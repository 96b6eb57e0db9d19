#pragma once
// Calls into the interpreter that must not jump over native frames: a Ruby error raised
// inside is caught by rb_protect and reported as a value.
#include <ruby.h>

#include <initializer_list>
#include <string>

namespace CorvaneRubyExtension {

struct ProtectedResult {
  VALUE value = Qnil;
  // 0 when the call returned; else the interpreter's jump state.
  int state = 0;
  // The error's class and message when the call raised; the error itself is cleared.
  std::string error;

  bool Ok() const { return state == 0; }
};

// receiver.method(arguments...) under rb_protect. The pending error is cleared when the call
// raised.
ProtectedResult ProtectedCall(VALUE receiver, const char* method, std::initializer_list<VALUE> arguments);

// The top-level constant `name`, or nil when it is not defined. Never raises.
VALUE TopLevelConstant(const char* name);

}  // namespace CorvaneRubyExtension
