#pragma once
// Evaluating Ruby from the native tests, with raises caught.
#include <ruby.h>

#include <string>

namespace CorvaneTest {

// The value of `code`; a raise makes it nil and fills `error` (when given) with its class name.
inline VALUE Eval(const std::string& code, std::string* error = nullptr) {
  int state = 0;
  const VALUE result = rb_eval_string_protect(code.c_str(), &state);
  if (state == 0) return result;
  if (error) *error = rb_obj_classname(rb_errinfo());
  rb_set_errinfo(Qnil);
  return Qnil;
}

// Runs `call(argument)` under rb_protect; true when it raised (the error is cleared).
template <class Call>
bool Raises(Call call, std::string* error = nullptr) {
  struct Box {
    Call* call;
  } box{&call};
  int state = 0;
  rb_protect(
      [](VALUE data) -> VALUE {
        (*reinterpret_cast<Box*>(data)->call)();
        return Qnil;
      },
      reinterpret_cast<VALUE>(&box), &state);
  if (state == 0) return false;
  if (error) *error = rb_obj_classname(rb_errinfo());
  rb_set_errinfo(Qnil);
  return true;
}

}  // namespace CorvaneTest
