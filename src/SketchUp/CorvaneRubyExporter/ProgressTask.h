#pragma once
// Long operations run as a task on a worker thread while the host's Ruby thread waits. When
// the task still runs after 5000 ms the host's progress dialog comes up
// (Sketchup.progress_dialog), and its Cancel asks the task to stop.
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace Orvex {

class IProgressTask {
 public:
  using Progress = std::function<void(int)>;

  virtual ~IProgressTask() = default;
  // The work, on the worker thread; `progress` takes percentages. Must not throw.
  virtual void Run(const Progress& progress) = 0;
  // On the host thread, while Run may be running: asks it to end soon.
  virtual void Cancel() = 0;

  // Set when the user cancelled (before Cancel is called), or by the task itself.
  std::atomic<bool> cancelled{false};
};

}  // namespace Orvex

namespace CorvaneRubyExtension {

class ProgressDialogException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// On the host's Ruby thread: runs `task` on a worker thread and returns once it has ended
// and the thread is joined. Other Ruby threads run while it waits (RubyWaits.h). Throws
// ProgressDialogException before the task starts when the host has no progress dialog, and
// after cancelling and joining the task when the dialog fails. An interrupt of the wait
// (RubyJump) also cancels and joins the task first; the dialog is closed however the wait ends.
void RunProgressTask(Orvex::IProgressTask& task, const std::string& title, const std::string& text,
                     bool hasProgressBar);

// True when the host has a progress dialog (Sketchup.progress_dialog).
bool HostHasProgressDialog();

// As RunProgressTask for a host without a dialog: only an interrupt cancels the task, which
// must otherwise end by itself.
void RunTaskWithoutDialog(Orvex::IProgressTask& task, const std::string& title);

}  // namespace CorvaneRubyExtension
