#pragma once
// Evaluating Ruby from the native tests, with raises caught.
#include <ruby.h>

#include <exception>
#include <string>

#include "CorvaneRubyExporter/RubyBoundary.h"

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

// Runs `call()` under rb_protect; true when it raised, directly or as the RubyJump of the
// extension's boundary (the error is cleared). Other C++ exceptions pass on.
template <class Call>
bool Raises(Call call, std::string* error = nullptr) {
  struct Box {
    Call* call;
    VALUE jumped = Qnil;
    std::exception_ptr failure;
  } box{&call, Qnil, nullptr};
  int state = 0;
  rb_protect(
      [](VALUE data) -> VALUE {
        auto* box = reinterpret_cast<Box*>(data);
        try {
          (*box->call)();
        } catch (const CorvaneRubyExtension::RubyJump& jump) {
          box->jumped = jump.Error();
        } catch (...) {
          box->failure = std::current_exception();
        }
        return Qnil;
      },
      reinterpret_cast<VALUE>(&box), &state);
  if (box.failure) std::rethrow_exception(box.failure);
  if (state == 0 && NIL_P(box.jumped)) return false;
  if (error) *error = rb_obj_classname(state != 0 ? rb_errinfo() : box.jumped);
  rb_set_errinfo(Qnil);
  return true;
}

}  // namespace CorvaneTest
