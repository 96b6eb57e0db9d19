// Native waits give up the interpreter lock even when a thread switch is already due as they
// begin, and a raise made meanwhile lands where the method body ends, not inside the wait.
#include "CorvaneRubyExporter/WithoutRubyLock.h"

#include <ruby.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "EmbeddedRuby.h"

namespace {

using namespace std::chrono_literals;
using CorvaneRubyExtension::RaiseHeldInterrupt;
using CorvaneRubyExtension::WithoutRubyLock;

std::atomic<bool> rubyThreadRan{false}, raiseWanted{false};

VALUE NoteRubyThread(VALUE) {
  rubyThreadRan = true;
  return Qnil;
}

VALUE RaiseWanted(VALUE) { return raiseWanted ? Qtrue : Qfalse; }

// A Ruby thread from `code`, and once the test is done with it, its end.
class RubyThread {
 public:
  explicit RubyThread(const std::string& code) : thread_(CorvaneTest::Eval(code)) {}
  ~RubyThread() {
    CorvaneTest::Raises([this] { rb_funcall(thread_, rb_intern("kill"), 0); });
    CorvaneTest::Raises([this] { rb_funcall(thread_, rb_intern("join"), 0); });
  }
  RubyThread(const RubyThread&) = delete;
  RubyThread& operator=(const RubyThread&) = delete;

  bool Started() const { return RTEST(rb_obj_is_kind_of(thread_, rb_cThread)); }

 private:
  VALUE thread_;
};

// Holds the lock long enough, with a Ruby thread waiting for it, that the interpreter asks
// this thread to switch: that request is due when the wait begins.
void HoldLockUntilSwitchIsDue() { std::this_thread::sleep_for(300ms); }

// Waits up to two seconds for a Ruby thread to run meanwhile; true when one did.
bool WaitForRubyThread() {
  bool ran = false;
  WithoutRubyLock(
      [&] {
        rubyThreadRan = false;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (!rubyThreadRan && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ran = rubyThreadRan;
      },
      [] {});
  return ran;
}

TEST(WithoutRubyLockTest, OtherThreadsRunDuringAWaitThatBeganWithASwitchDue) {
  rb_define_global_function("note_ruby_thread", NoteRubyThread, 0);
  const RubyThread spinner("Thread.new { loop { note_ruby_thread; Thread.pass } }");
  ASSERT_TRUE(spinner.Started());
  HoldLockUntilSwitchIsDue();
  std::string error;
  bool ran = false;
  EXPECT_FALSE(CorvaneTest::Raises([&] { ran = WaitForRubyThread(); }, &error)) << error;
  EXPECT_TRUE(ran);
  EXPECT_FALSE(CorvaneTest::Raises([] { RaiseHeldInterrupt(); }));
}

TEST(WithoutRubyLockTest, ARaiseDuringTheDueSwitchLandsWhereTheBodyEnds) {
  rb_define_global_function("raise_wanted?", RaiseWanted, 0);
  CorvaneTest::Eval("StopWaiting = Class.new(StandardError)");
  // It raises as soon as it next gets the lock once the test wants it to: mostly in the due
  // switch.
  raiseWanted = false;
  const RubyThread raiser(
      "waiter = Thread.current; raiser = Thread.new { sleep 0.01 until raise_wanted?; waiter.raise(StopWaiting) };"
      "Thread.pass until raiser.status == 'sleep'; raiser");
  ASSERT_TRUE(raiser.Started());
  raiseWanted = true;
  HoldLockUntilSwitchIsDue();
  bool workEnded = false;
  std::string error;
  EXPECT_FALSE(CorvaneTest::Raises(
      [&] {
        WithoutRubyLock([&] { workEnded = true; }, [] {});
      },
      &error))
      << error;
  EXPECT_TRUE(workEnded);
  // Held, or made only after the wait when the raiser got the lock late: either way it lands
  // once the body has ended, and once only.
  const auto bodyEnd = [] {
    RaiseHeldInterrupt();
    rb_thread_wait_for(timeval{0, 200000});
  };
  EXPECT_TRUE(CorvaneTest::Raises(bodyEnd, &error));
  EXPECT_EQ("StopWaiting", error);
  EXPECT_FALSE(CorvaneTest::Raises(bodyEnd));
}

}  // namespace
