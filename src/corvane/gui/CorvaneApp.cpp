/*
 * Runs the windowed program from opening the display to clean-up. RunWindowProgram drives the
 * wxWidgets steps by hand: library start, OnInit, the main loop if that succeeded, then OnExit and
 * library clean-up either way. OnInit hands the application a factory for the render thread
 * control and a callback that starts the shell; OnExit takes these parts down again.
 */
#include "corvane/gui/CorvaneApp.h"

#include <cstdlib>
#include <iostream>

#include "corvane/EventLog.h"
#include "corvane/RenderThreadControl.h"
#include "corvane/gui/ThreadMessagePoster.h"
#include "corvane/gui/WindowLibraryLog.h"
#include "corvane/gui/WindowShell.h"
#include "foundation/Logstream.h"

namespace Orvex {

CorvaneApp::CorvaneApp(COrvexServerApp& app, const CommandLineOptions& options) : app_(app), options_(options) {
  // The frame stays until shut-down destroys it; closing it only ends the loop.
  SetExitOnFrameDelete(false);
}

CorvaneApp::~CorvaneApp() = default;

bool CorvaneApp::OnInit() {
  poster_ = std::make_unique<ThreadMessagePoster>(app_);
  shell_ = std::make_unique<WindowShell>(app_);
  ready_ = app_.InitInstance(
      options_, [] { return std::make_unique<RenderThreadControl>(); }, [this] { return shell_->Start(options_); });
  return ready_;
}

int CorvaneApp::OnExit() {
  // The order matters: the shell is told first, the application shuts down while poster and
  // windows still exist, and the windows go before the library's own exit.
  if (shell_) shell_->BeginShutdown();
  app_.ExitInstance();
  poster_.reset();
  if (shell_) shell_->DestroyWindows();
  return wxApp::OnExit();
}

void CorvaneApp::OnAssertFailure(const wxChar* file, int line, const wxChar* function, const wxChar* condition,
                                 const wxChar* message) {
  // wxWidgets may pass null for a part, such as the message of a plain check; it becomes empty
  // text.
  const auto text = [](const wxChar* part) { return part != nullptr ? wxString(part).utf8_string() : std::string(); };
  GetLogstream() << "Window library check failed: " << text(file) << ":" << line << " " << text(function) << ": "
                 << text(condition) << " " << text(message) << std::endl;
}

int CorvaneApp::GetExitCode() const { return ready_ && shell_ ? shell_->GetQuitCode() : 1; }

int RunWindowProgram(COrvexServerApp& app, const CommandLineOptions& options, int argc, char** argv) {
  // Also for what the library says while it fails to start.
  InstallWindowLibraryLog();
  auto* const program = new CorvaneApp(app, options);
  // Set before wxEntryStart, which then uses this object instead of creating one.
  wxApp::SetInstance(program);
  // On failure the library has deleted the application object.
  if (!wxEntryStart(argc, argv)) {
    const char* const display = std::getenv("DISPLAY");
    // An empty variable counts as unset; with the value :5 the cause reads: Cannot open the
    // display ":5".
    const std::string cause = display == nullptr || *display == '\0'
                                  ? std::string("DISPLAY is not set")
                                  : std::string("Cannot open the display \"") + display + "\"";
    const std::string line = cause + "; run with --noui to render without a window";
    std::cerr << "corvane: " << line << std::endl;
    ReportEventLogError(std::wstring(line.begin(), line.end()));
    return 1;
  }
  // Its start-up replaced the target.
  InstallWindowLibraryLog();
  if (program->CallOnInit()) program->OnRun();
  // Read now, as wxEntryCleanup deletes the program object.
  const int exitCode = program->GetExitCode();
  // Shut-down also follows a failed start-up.
  program->OnExit();
  wxEntryCleanup();
  return exitCode;
}

}  // namespace Orvex
