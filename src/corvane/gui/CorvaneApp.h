#pragma once
// The renderer program with its window: the window library's application object, whose
// start-up runs the application's with the windows built in the middle, and whose end runs
// its shut-down.
#include <wx/app.h>

#include <memory>

#include "corvane/CommandLineOptions.h"
#include "corvane/ServerApp.h"

namespace Orvex {

class ThreadMessagePoster;
class WindowShell;

class CorvaneApp final : public wxApp {
 public:
  CorvaneApp(COrvexServerApp& app, const CommandLineOptions& options);
  ~CorvaneApp() override;

  bool OnInit() override;
  int OnExit() override;
  // A failed check inside the window library goes to the log; a modal report would stop
  // the program.
  void OnAssertFailure(const wxChar* file, int line, const wxChar* function, const wxChar* condition,
                       const wxChar* message) override;
  // The exit code of the main loop, 1 when start-up failed.
  int GetExitCode() const;

 private:
  COrvexServerApp& app_;
  const CommandLineOptions options_;
  std::unique_ptr<ThreadMessagePoster> poster_;
  std::unique_ptr<WindowShell> shell_;
  bool ready_ = false;
};

// Opens the display, runs start-up, the main loop and shut-down; the process's exit code. When
// the display cannot be opened that is logged and the result is 1.
int RunWindowProgram(COrvexServerApp& app, const CommandLineOptions& options, int argc, char** argv);

}  // namespace Orvex
