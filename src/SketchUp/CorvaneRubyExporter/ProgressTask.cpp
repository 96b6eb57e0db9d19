#include "CorvaneRubyExporter/ProgressTask.h"

#include <ruby.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "CorvaneRubyExporter/WithoutRubyLock.h"
#include "CorvaneRubyExtension/RubyProtect.h"
#include "foundation/Logstream.h"

namespace CorvaneRubyExtension {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds DialogDelay{5000};
constexpr std::chrono::milliseconds PollInterval{100};

const char* const NoHostWindow = "Could not find main SketchUp window to attach progress dialog to.";

// The host module when it offers Sketchup.progress_dialog, else nil.
VALUE HostDialogOwner() {
  const VALUE sketchup = TopLevelConstant("Sketchup");
  if (NIL_P(sketchup) || !rb_respond_to(sketchup, rb_intern("progress_dialog"))) return Qnil;
  return sketchup;
}

VALUE HostWithDialog() {
  const VALUE sketchup = HostDialogOwner();
  if (NIL_P(sketchup)) throw ProgressDialogException(NoHostWindow);
  return sketchup;
}

// Drives one task: the worker thread's body and the host thread's waits.
class ProgressWorker {
 public:
  explicit ProgressWorker(Orvex::IProgressTask& task) : task_(task) {}

  void RunTask() {
    try {
      task_.Run([this](int percent) { progress_ = percent; });
    } catch (const std::exception& error) {
      Orvex::GetLogstream() << "Progress task failed: " << error.what() << std::endl;
    } catch (...) {
      Orvex::GetLogstream() << "Progress task failed" << std::endl;
    }
    SignalDone();
  }

  // Host thread, without the interpreter lock: waits until the task is done or `deadline`
  // passes; true when done. An interrupt of the interpreter (a signal, Thread#raise) is left
  // pending until the caller is back in Ruby: raised here, it would jump over this worker
  // while its thread still runs.
  bool WaitUntil(Clock::time_point deadline) {
    for (;;) {
      WithoutRubyLock([this, deadline] { WaitForDone(deadline); }, [this] { Interrupt(); });
      const std::lock_guard lock(mutex_);
      if (done_ || Clock::now() >= deadline) return done_;
    }
  }

  // The user cancelled: the task hears it until it has ended, also when its wait had not yet
  // begun when the first cancel came.
  void DialogClosed(bool cancelled) {
    if (!cancelled) return;
    task_.cancelled = true;
    do task_.Cancel();
    while (!WaitUntil(Clock::now() + PollInterval));
  }

  int Progress() const { return progress_; }

 private:
  void SignalDone() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    condition_.notify_all();
  }

  void WaitForDone(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    condition_.wait_until(lock, deadline, [this] { return done_ || interrupted_; });
    interrupted_ = false;
  }

  // The interpreter wants the thread back: the wait returns, and the caller waits again until
  // its deadline, from then on with the lock held.
  void Interrupt() {
    {
      const std::lock_guard lock(mutex_);
      interrupted_ = true;
    }
    condition_.notify_all();
  }

  Orvex::IProgressTask& task_;
  std::atomic<int> progress_{0};
  std::mutex mutex_;
  std::condition_variable condition_;
  bool done_ = false;
  bool interrupted_ = false;
};

VALUE DialogCall(VALUE dialog, const char* method, std::initializer_list<VALUE> arguments) {
  ProtectedResult result = ProtectedCall(dialog, method, arguments);
  if (!result.Ok()) throw ProgressDialogException("ProgressDialog::RunDialog failed: " + result.error);
  return result.value;
}

// Shows the host's dialog until the task ends or the user cancels; true when cancelled.
bool RunDialog(ProgressWorker& worker, VALUE sketchup, const std::string& title, const std::string& text,
               bool hasProgressBar) {
  Orvex::Logstream& log = Orvex::GetLogstream();
  VALUE dialog = DialogCall(sketchup, "progress_dialog",
                                  {rb_str_new_cstr(title.c_str()), rb_str_new_cstr(text.c_str()),
                                   hasProgressBar ? Qtrue : Qfalse});
  log << "Progress dialog shown: " << title << std::endl;
  int shown = -1;
  bool cancelled = false;
  while (!worker.WaitUntil(Clock::now() + PollInterval)) {
    if (hasProgressBar && worker.Progress() != shown) {
      shown = worker.Progress();
      DialogCall(dialog, "progress=", {INT2NUM(shown)});
    }
    if (RTEST(DialogCall(dialog, "cancelled?", {}))) {
      cancelled = true;
      log << "Progress dialog cancelled: " << title << std::endl;
      break;
    }
  }
  DialogCall(dialog, "close", {});
  log << "Progress dialog closed: " << title << std::endl;
  RB_GC_GUARD(dialog);
  return cancelled;
}

}  // namespace

void RunProgressTask(Orvex::IProgressTask& task, const std::string& title, const std::string& text,
                     bool hasProgressBar) {
  Orvex::Logstream& log = Orvex::GetLogstream();
  const VALUE sketchup = HostWithDialog();
  ProgressWorker worker(task);
  std::thread thread([&worker] { worker.RunTask(); });
  log << "Progress task started: " << title << std::endl;
  try {
    if (!worker.WaitUntil(Clock::now() + DialogDelay))
      worker.DialogClosed(RunDialog(worker, sketchup, title, text, hasProgressBar));
  } catch (...) {
    // The worker must not outlive what it uses: it is cancelled and joined first.
    log << "Progress dialog failed: " << title << std::endl;
    worker.DialogClosed(true);
    thread.join();
    throw;
  }
  thread.join();
  log << "Progress task ended: " << title << std::endl;
}

bool HostHasProgressDialog() { return !NIL_P(HostDialogOwner()); }

void RunTaskWithoutDialog(Orvex::IProgressTask& task, const std::string& title) {
  Orvex::Logstream& log = Orvex::GetLogstream();
  ProgressWorker worker(task);
  std::thread thread([&worker] { worker.RunTask(); });
  log << "Progress task started without a dialog: " << title << std::endl;
  while (!worker.WaitUntil(Clock::now() + DialogDelay)) {
  }
  thread.join();
  log << "Progress task ended: " << title << std::endl;
}

}  // namespace CorvaneRubyExtension
