#include "CorvaneRubyExporter/ProgressTask.h"

#include <poll.h>
#include <ruby.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

#include "CorvaneRubyExporter/RubyBoundary.h"
#include "CorvaneRubyExporter/RubyWaits.h"
#include "foundation/Logstream.h"

namespace CorvaneRubyExtension {
namespace {

using Clock = WaitClock;

constexpr std::chrono::milliseconds DialogDelay{5000};
constexpr std::chrono::milliseconds PollInterval{100};

const char* const NoHostWindow = "Could not find main SketchUp window to attach progress dialog to.";

// The host module when it offers Sketchup.progress_dialog, else nil.
VALUE HostDialogOwner() {
  const VALUE sketchup = TopLevelConstant("Sketchup");
  if (NIL_P(sketchup)) return Qnil;
  return Protect([sketchup] { return rb_respond_to(sketchup, rb_intern("progress_dialog")) ? sketchup : Qnil; });
}

VALUE HostWithDialog() {
  const VALUE sketchup = HostDialogOwner();
  if (NIL_P(sketchup)) throw ProgressDialogException(NoHostWindow);
  return sketchup;
}

// Drives one task: the worker thread's body, and the host thread's waits for its end.
class ProgressWorker {
 public:
  explicit ProgressWorker(Orvex::IProgressTask& task) : task_(task), done_(::eventfd(0, EFD_CLOEXEC)) {
    if (done_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  ~ProgressWorker() { ::close(done_); }
  ProgressWorker(const ProgressWorker&) = delete;
  ProgressWorker& operator=(const ProgressWorker&) = delete;

  void RunTask() {
    try {
      task_.Run([this](int percent) { progress_ = percent; });
    } catch (const std::exception& error) {
      Orvex::GetLogstream() << "Progress task failed: " << error.what() << std::endl;
    } catch (...) {
      Orvex::GetLogstream() << "Progress task failed" << std::endl;
    }
    const std::uint64_t one = 1;
    if (::write(done_, &one, sizeof one) < 0) Orvex::GetLogstream() << "Progress task could not signal its end" << std::endl;
  }

  // Host thread, without the interpreter lock: true when the task ended by `deadline`. An
  // interrupt ends the wait at once and leaves as RubyJump.
  bool WaitUntil(Clock::time_point deadline) const { return WaitWithoutRubyLock(done_, deadline); }

  // The user cancelled: the task hears it until it has ended, also when its wait had not yet
  // begun when the first cancel came.
  void DialogClosed(bool cancelled) {
    if (!cancelled) return;
    task_.cancelled = true;
    do task_.Cancel();
    while (!WaitUntil(Clock::now() + PollInterval));
  }

  // Clean-up while a failure or a jump unwinds: the task is cancelled until it has ended, so
  // that its thread can be joined. Raises nothing.
  void Stop() {
    task_.cancelled = true;
    RunQuietlyWithoutRubyLock([this] {
      do task_.Cancel();
      while (!Done(PollInterval));
    });
  }

  int Progress() const { return progress_; }

 private:
  bool Done(std::chrono::milliseconds limit) const {
    pollfd done{done_, POLLIN, 0};
    return ::poll(&done, 1, static_cast<int>(limit.count())) > 0;
  }

  Orvex::IProgressTask& task_;
  const int done_;
  std::atomic<int> progress_{0};
};

// A call of the host's dialog; the host's own raise makes the dialog fail.
VALUE DialogCall(VALUE receiver, const char* method, std::initializer_list<VALUE> arguments) {
  HostCallResult result = CallHost(receiver, method, arguments);
  if (result.error) throw ProgressDialogException("ProgressDialog::RunDialog failed: " + *result.error);
  return result.value;
}

// The host's dialog while it is shown; closed when this goes, however the wait ended.
class ShownDialog {
 public:
  ShownDialog(VALUE sketchup, const std::string& title, const std::string& text, bool hasProgressBar)
      : title_(title), dialog_(Open(sketchup, title, text, hasProgressBar)) {
    Orvex::GetLogstream() << "Progress dialog shown: " << title_ << std::endl;
  }
  ~ShownDialog() {
    try {
      DialogCall(dialog_, "close", {});
      Orvex::GetLogstream() << "Progress dialog closed: " << title_ << std::endl;
    } catch (const RubyJump&) {
      Orvex::GetLogstream() << "Progress dialog closed with an interrupt pending: " << title_ << std::endl;
    } catch (const std::exception& failure) {
      Orvex::GetLogstream() << "Progress dialog did not close: " << failure.what() << std::endl;
    }
  }
  ShownDialog(const ShownDialog&) = delete;
  ShownDialog& operator=(const ShownDialog&) = delete;

  VALUE Dialog() const { return dialog_; }

 private:
  static VALUE Open(VALUE sketchup, const std::string& title, const std::string& text, bool hasProgressBar) {
    VALUE titleText = Protect([&title] { return rb_str_new_cstr(title.c_str()); });
    VALUE messageText = Protect([&text] { return rb_str_new_cstr(text.c_str()); });
    const VALUE dialog = DialogCall(sketchup, "progress_dialog", {titleText, messageText, hasProgressBar ? Qtrue : Qfalse});
    RB_GC_GUARD(titleText);
    RB_GC_GUARD(messageText);
    return dialog;
  }

  const std::string title_;
  // On the stack with this object, where the collector sees it.
  volatile VALUE dialog_;
};

// Shows the host's dialog until the task ends or the user cancels; true when cancelled.
bool RunDialog(ProgressWorker& worker, VALUE sketchup, const std::string& title, const std::string& text,
               bool hasProgressBar) {
  const ShownDialog shown(sketchup, title, text, hasProgressBar);
  int reported = -1;
  while (!worker.WaitUntil(Clock::now() + PollInterval)) {
    if (hasProgressBar && worker.Progress() != reported) {
      reported = worker.Progress();
      DialogCall(shown.Dialog(), "progress=", {INT2NUM(reported)});
    }
    if (RTEST(DialogCall(shown.Dialog(), "cancelled?", {}))) {
      Orvex::GetLogstream() << "Progress dialog cancelled: " << title << std::endl;
      return true;
    }
  }
  return false;
}

// Runs the task on a worker thread while `wait` waits for it on this thread; whatever leaves
// `wait` (a failure, an interrupt) first stops and joins the worker, which must not outlive
// what it uses.
template <class Wait>
void RunOnWorker(Orvex::IProgressTask& task, const std::string& title, Wait&& wait) {
  Orvex::Logstream& log = Orvex::GetLogstream();
  ProgressWorker worker(task);
  std::thread thread([&worker] { worker.RunTask(); });
  log << "Progress task started: " << title << std::endl;
  try {
    wait(worker);
  } catch (...) {
    log << "Progress task stopped: " << title << std::endl;
    worker.Stop();
    thread.join();
    throw;
  }
  thread.join();
  log << "Progress task ended: " << title << std::endl;
}

}  // namespace

void RunProgressTask(Orvex::IProgressTask& task, const std::string& title, const std::string& text,
                     bool hasProgressBar) {
  const VALUE sketchup = HostWithDialog();
  RunOnWorker(task, title, [&](ProgressWorker& worker) {
    if (!worker.WaitUntil(Clock::now() + DialogDelay))
      worker.DialogClosed(RunDialog(worker, sketchup, title, text, hasProgressBar));
  });
}

bool HostHasProgressDialog() { return !NIL_P(HostDialogOwner()); }

void RunTaskWithoutDialog(Orvex::IProgressTask& task, const std::string& title) {
  RunOnWorker(task, title, [](ProgressWorker& worker) {
    while (!worker.WaitUntil(Clock::now() + DialogDelay)) {
    }
  });
}

}  // namespace CorvaneRubyExtension
