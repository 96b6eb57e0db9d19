/*
 * Runs a Ruby method under rb_protect and turns a raised error into a state and a text.
 * ProtectedCall packs the call into a local struct, whose address travels through rb_protect as a
 * VALUE to the callback. The struct only points at the arguments, so both must live until
 * rb_protect returns.
 */
#include "CorvaneRubyExtension/RubyProtect.h"

#include <vector>

namespace CorvaneRubyExtension {
namespace {

struct Call {
  VALUE receiver;
  ID method;
  const std::vector<VALUE>* arguments;
};

VALUE Invoke(VALUE data) {
  const auto* call = reinterpret_cast<const Call*>(data);
  return rb_funcallv(call->receiver, call->method, static_cast<int>(call->arguments->size()),
                     call->arguments->data());
}

VALUE Describe(VALUE error) {
  return rb_sprintf("%" PRIsVALUE ": %" PRIsVALUE, rb_obj_class(error), rb_funcall(error, rb_intern("message"), 0));
}

}  // namespace

ProtectedResult ProtectedCall(VALUE receiver, const char* method, std::initializer_list<VALUE> arguments) {
  const std::vector<VALUE> values(arguments);
  Call call{receiver, rb_intern(method), &values};
  ProtectedResult result;
  result.value = rb_protect(Invoke, reinterpret_cast<VALUE>(&call), &result.state);
  if (result.state != 0) {
    const VALUE error = rb_errinfo();
    // Cleared at once, or the handled error would stay pending in the interpreter.
    rb_set_errinfo(Qnil);
    int describeState = 0;
    // The error's own message method may raise too, hence a second rb_protect; the fixed text
    // below then takes over.
    const VALUE text = NIL_P(error) ? Qnil : rb_protect(Describe, error, &describeState);
    if (describeState != 0) rb_set_errinfo(Qnil);
    result.error = RB_TYPE_P(text, T_STRING) ? std::string(RSTRING_PTR(text), RSTRING_LEN(text)) : "Ruby error";
    result.value = Qnil;
  }
  return result;
}

VALUE TopLevelConstant(const char* name) {
  const ID id = rb_intern(name);
  return rb_const_defined(rb_cObject, id) ? rb_const_get(rb_cObject, id) : Qnil;
}

}  // namespace CorvaneRubyExtension
