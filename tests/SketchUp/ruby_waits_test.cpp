// Waits that give up the interpreter lock: other Ruby threads run through them, whatever was
// pending as they began, and an interrupt ends them at once and reaches the script once.
#include "CorvaneRubyExporter/RubyWaits.h"

#include <ruby.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "CorvaneRubyExporter/RubyBoundary.h"
#include "EmbeddedRuby.h"

namespace {

using namespace std::chrono_literals;
using CorvaneRubyExtension::RubyMethod;
using CorvaneRubyExtension::WaitClock;
using CorvaneTest::Eval;

// An event nobody writes: a wait on it lasts until its deadline.
class SilentEvent {
 public:
  SilentEvent() : fd_(::eventfd(0, EFD_CLOEXEC)) {}
  ~SilentEvent() { ::close(fd_); }
  SilentEvent(const SilentEvent&) = delete;
  SilentEvent& operator=(const SilentEvent&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

std::atomic<int> ticks{0};
std::atomic<bool> quietWorkRan{false};

VALUE Tick(VALUE) {
  ++ticks;
  return Qnil;
}

// wait_seconds(s): a wait of the native kind, as a method body makes it; the ticks counted
// meanwhile, or true when the event came.
VALUE WaitSeconds(VALUE, VALUE seconds) {
  return RubyMethod([seconds] {
    const SilentEvent event;
    const auto length = std::chrono::duration<double>(NUM2DBL(seconds));
    const int before = ticks;
    const bool ready = CorvaneRubyExtension::WaitWithoutRubyLock(
        event.Fd(), WaitClock::now() + std::chrono::duration_cast<WaitClock::duration>(length));
    return ready ? Qtrue : INT2NUM(ticks - before);
  });
}

// hold_lock: keeps the lock for 300 ms, so that a Ruby thread waiting for it has the
// interpreter ask this thread to switch; that request is then due when the next wait begins.
VALUE HoldLock(VALUE) {
  std::this_thread::sleep_for(300ms);
  return Qnil;
}

VALUE RunQuietly(VALUE) {
  return RubyMethod([] {
    CorvaneRubyExtension::RunQuietlyWithoutRubyLock([] { quietWorkRan = true; });
    return Qnil;
  });
}

// The inspect text of `code`'s value, or the class name of what it raised.
std::string Outcome(const std::string& code) {
  std::string error;
  VALUE text = Eval("(" + code + ").inspect", &error);
  return error.empty() ? std::string(StringValueCStr(text)) : error;
}

class RubyWaitsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rb_define_global_function("tick", Tick, 0);
    rb_define_global_function("wait_seconds", WaitSeconds, 1);
    rb_define_global_function("hold_lock", HoldLock, 0);
    rb_define_global_function("run_quietly", RunQuietly, 0);
    Eval("StopWaiting = Class.new(StandardError)");
  }
};

TEST_F(RubyWaitsTest, OtherThreadsRunThroughAOneSecondWait) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"nothing pending", "wait_seconds(1)"},
      {"a thread switch due", "hold_lock; wait_seconds(1)"},
      // The raise waits for the end of the deferring block, and the wait runs all the same.
      {"a deferred raise pending",
       "main = Thread.current; waited = nil;"
       "begin; Thread.handle_interrupt(Object => :never) {"
       "  Thread.new { main.raise StopWaiting }.join; waited = wait_seconds(1) };"
       "rescue StopWaiting; waited; end"},
  };
  for (const Case& test : cases) {
    const auto start = WaitClock::now();
    const std::string result = Outcome(
        "ticker = Thread.new { loop { tick; sleep 0.005 } }; Thread.pass until ticker.status == 'sleep';"
        "begin; " + std::string(test.code) + "; ensure; ticker.kill; ticker.join; end");
    const auto took = WaitClock::now() - start;
    ASSERT_TRUE(!result.empty() && std::isdigit(static_cast<unsigned char>(result[0]))) << test.name << ": " << result;
    EXPECT_GE(std::stoi(result), 20) << test.name;
    EXPECT_GE(took, 1s) << test.name;
  }
}

TEST_F(RubyWaitsTest, AnInterruptEndsTheWaitAtOnceAndLandsOnce) {
  struct Case {
    const char* interrupt;
    const char* caught;
  };
  const Case cases[] = {{"main.raise StopWaiting", "StopWaiting"}, {"Process.kill(:INT, Process.pid)", "Interrupt"}};
  for (const Case& test : cases) {
    const auto start = WaitClock::now();
    // After the rescue, nothing is left pending to land a second time during the sleep.
    const std::string result = Outcome(std::string("main = Thread.current; raiser = Thread.new { sleep 0.2; ") +
                                       test.interrupt + " }; caught = begin; wait_seconds(20); rescue " + test.caught +
                                       " => e; e.class.name; end; raiser.join; sleep 0.1; caught");
    const auto took = WaitClock::now() - start;
    EXPECT_EQ('"' + std::string(test.caught) + '"', result) << test.interrupt;
    EXPECT_LT(took, 5s) << test.interrupt;
  }
}

TEST_F(RubyWaitsTest, QuietWorkRunsWithARaisePendingAndLeavesItPending) {
  quietWorkRan = false;
  EXPECT_EQ("[:ran, :raised]", Outcome("main = Thread.current; ran = nil;"
                                       "begin; Thread.handle_interrupt(Object => :never) {"
                                       "  Thread.new { main.raise StopWaiting }.join; run_quietly; ran = :ran };"
                                       "rescue StopWaiting; [ran, :raised]; end"));
  EXPECT_TRUE(quietWorkRan);
}

}  // namespace
