// The renderer program: engine start-up, the command line parsed once, then either the road
// without a window (--noui: no window object at all, so no display is needed) or the program
// with its window. SIGTERM and SIGINT quit like the user does.
#include <memory>

#include "corvane/CommandLineOptions.h"
#include "corvane/EngineStartup.h"
#include "corvane/QuitSignals.h"
#include "corvane/RenderThreadControl.h"
#include "corvane/ServerApp.h"
#include "corvane/gui/CorvaneApp.h"

int main(int argc, char** argv) {
  Orvex::InitialiseEngine();
  Orvex::COrvexServerApp app;
  // Before any other thread starts, so that every thread leaves the two signals to it.
  const Orvex::QuitSignals quitSignals([&app] { app.Post(Orvex::AppThreadMessage::Quit); });

  const Orvex::CommandLineOptions options = Orvex::GetOptions(argc, argv);
  if (!options.noUi) return Orvex::RunWindowProgram(app, options, argc, argv);

  const bool ready = app.InitInstance(options, [] { return std::make_unique<Orvex::RenderThreadControl>(); });
  const int loopCode = ready ? app.Run() : 1;
  const int exitCode = app.ExitInstance();
  return ready ? exitCode : loopCode;
}
