// The boundary between method bodies and the interpreter: every jump out of the interpreter
// unwinds the body's native frames before it goes on, and errors reach Ruby with their text.
#include "CorvaneRubyExporter/RubyBoundary.h"

#include <ruby.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "EmbeddedRuby.h"

namespace {

using CorvaneRubyExtension::CallHost;
using CorvaneRubyExtension::MakeRubyError;
using CorvaneRubyExtension::Protect;
using CorvaneRubyExtension::RubyMethod;
using CorvaneRubyExtension::RubyOutcome;
using CorvaneTest::Eval;

int destroyed = 0;

// Counts the native objects that were destroyed.
struct Counted {
  ~Counted() { ++destroyed; }
};

// run_ruby(code): evaluates `code` from a body that owns a native object meanwhile.
VALUE RunRuby(VALUE, VALUE code) {
  return RubyMethod([code] {
    const Counted owned;
    const std::string text = Protect([code]() mutable { return std::string(StringValueCStr(code)); });
    return Protect([&text] { return rb_eval_string(text.c_str()); });
  });
}

VALUE DestroyedCount(VALUE) { return INT2NUM(destroyed); }

// fail_as(kind): a body that ends in the failure named by `kind`.
VALUE FailAs(VALUE, VALUE kind) {
  return RubyMethod([kind] {
    const Counted owned;
    const std::string name = rb_id2name(SYM2ID(kind));
    if (name == "text") return MakeRubyError("CVIOError", "50% done: %s %n %d");
    if (name == "native") throw std::runtime_error("the native failure");
    if (name == "unmapped") throw 7;
    return MakeRubyError("CVNoSuchError", "no such class");
  });
}

// host_call(receiver, name): [value, error text] of CallHost.
VALUE HostCall(VALUE, VALUE receiver, VALUE name) {
  return RubyMethod([receiver, name] {
    const std::string method = rb_id2name(SYM2ID(name));
    const CorvaneRubyExtension::HostCallResult result = CallHost(receiver, method.c_str(), {});
    const std::string error = result.error.value_or("");
    return Protect([&] { return rb_ary_new_from_args(2, result.value, rb_str_new_cstr(error.c_str())); });
  });
}

// The inspect text of `code`'s value, or the class name of what it raised.
std::string Outcome(const std::string& code) {
  std::string error;
  VALUE text = Eval("(" + code + ").inspect", &error);
  return error.empty() ? std::string(StringValueCStr(text)) : error;
}

class RubyBoundaryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rb_define_global_function("run_ruby", RunRuby, 1);
    rb_define_global_function("destroyed_count", DestroyedCount, 0);
    rb_define_global_function("fail_as", FailAs, 1);
    rb_define_global_function("host_call", HostCall, 2);
    Eval("StopHere = Class.new(StandardError);"
         "module Corvane; CVIOError = Class.new(StandardError); CVUnknownException = Class.new(StandardError); end");
  }
  void SetUp() override { destroyed = 0; }
};

TEST_F(RubyBoundaryTest, EveryJumpGoesOnOnceTheBodyIsUnwound) {
  struct Case {
    const char* name;
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {"a raise", "begin; run_ruby('raise StopHere, %q(why)'); rescue StopHere => e; [e.message, $!]; end",
       "[\"why\", #<StopHere: why>]"},
      {"a throw", "catch(:out) { run_ruby('throw :out, 5'); 6 }", "5"},
      {"a kill", "Thread.new { run_ruby('Thread.current.kill'); :not_killed }.value", "nil"},
      {"a nested method's raise",
       "begin; run_ruby(%q(run_ruby('raise StopHere'))); rescue StopHere; :rescued; end", ":rescued"},
      {"no jump", "run_ruby('1 + 1')", "2"},
  };
  for (const Case& test : cases) {
    destroyed = 0;
    EXPECT_EQ(test.expected, Outcome(test.code)) << test.name;
    EXPECT_GE(destroyed, 1) << test.name;
    EXPECT_TRUE(NIL_P(rb_errinfo())) << test.name;
  }
}

TEST_F(RubyBoundaryTest, FailuresReachRubyAsTheirErrorsWithTheirText) {
  struct Case {
    const char* kind;
    const char* expected;
  };
  const Case cases[] = {
      // The text is never read as a format.
      {"text", "[Corvane::CVIOError, \"50% done: %s %n %d\"]"},
      {"native", "[Corvane::CVUnknownException, \"the native failure\"]"},
      {"unmapped", "[Corvane::CVUnknownException, \"Unknown native failure\"]"},
      {"missing", "[NameError, \"uninitialized constant Corvane::CVNoSuchError\"]"},
  };
  for (const Case& test : cases) {
    destroyed = 0;
    EXPECT_EQ(test.expected,
              Outcome(std::string("begin; fail_as(:") + test.kind + "); rescue Exception => e; [e.class, e.message.lines.first.chomp]; end"))
        << test.kind;
    EXPECT_EQ(1, destroyed) << test.kind;
  }
}

TEST_F(RubyBoundaryTest, AHostCallGivesItsRaiseAsTextButNoInterrupt) {
  Eval("class FakeHost; def version = '1.2'; def broken = raise(ArgumentError, 'no dialog');"
       "def interrupted; main = Thread.current; Thread.new { main.raise StopHere }.join; sleep 0.05; @done = true; end;"
       "attr_reader :done; end; $host = FakeHost.new");
  EXPECT_EQ("[\"1.2\", \"\"]", Outcome("host_call($host, :version)"));
  EXPECT_EQ("[nil, \"ArgumentError: no dialog\"]", Outcome("host_call($host, :broken)"));
  EXPECT_TRUE(NIL_P(rb_errinfo()));
  // The interrupt waits for the host's call to end, then reaches the script.
  EXPECT_EQ("[:raised, true]", Outcome("begin; host_call($host, :interrupted); rescue StopHere; [:raised, $host.done]; end"));
}

}  // namespace
