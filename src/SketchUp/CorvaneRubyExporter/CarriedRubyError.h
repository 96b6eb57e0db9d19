#pragma once
// For converters that must hold native objects (vectors, strings) while they call into the
// interpreter: each call runs under rb_protect, a raise becomes a C++ exception that unwinds
// the native objects, and the interpreter's error is raised again once they are gone.
#include <ruby.h>

#include <type_traits>
#include <utility>

namespace Orvex {

// The jump state of a Ruby error caught by ProtectedRead; the error itself stays pending.
struct CarriedRubyError {
  int state;
};

// Runs `read` under rb_protect and throws CarriedRubyError when it raised. `read` may call
// the interpreter freely but must own nothing that needs a destructor and throw no C++
// exception: a raise jumps straight out of it.
template <class Read>
void ProtectedRead(Read&& read) {
  using Callable = std::remove_reference_t<Read>;
  int state = 0;
  rb_protect(
      [](VALUE data) -> VALUE {
        (*reinterpret_cast<Callable*>(data))();
        return Qnil;
      },
      reinterpret_cast<VALUE>(&read), &state);
  if (state != 0) throw CarriedRubyError{state};
}

// The result of `build`; a CarriedRubyError out of it is raised again as the interpreter's
// error after `build`'s objects are destroyed.
template <class Build>
auto RaisingCarriedErrors(Build&& build) -> decltype(build()) {
  int state = 0;
  try {
    return std::forward<Build>(build)();
  } catch (const CarriedRubyError& error) {
    state = error.state;
  }
  rb_jump_tag(state);
}

}  // namespace Orvex
