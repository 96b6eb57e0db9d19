// The renderer program started with its window, as a process on this test's display.
#include <signal.h>

#include <cstdlib>
#include <optional>

#include "corvane/ProgramRoad.h"
#include "output/Image.h"
#include "output/ImageSaving.h"

namespace {

using namespace testing_support;

// Adds the display variables and a way to wait on the log to the process fixture. Environment() by
// itself carries no DISPLAY, which the last test depends on.
class ProgramWindow : public ProgramRoad {
 protected:
  // The display this test runs on.
  std::vector<std::string> WithDisplay() const {
    // Starts from a copy and adds just those variables that are set in this process, so an unset
    // one stays unset for the child as well.
    std::vector<std::string> environment = Environment();
    for (const char* name : {"DISPLAY", "XAUTHORITY", "LSAN_OPTIONS", "NO_AT_BRIDGE"})
      if (const char* value = ::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    return environment;
  }

  // Waits until the log holds `text`.
  bool LogShows(const std::string& name, const std::string& text, std::chrono::seconds limit) const {
    // The steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // Reads the file from the start on each round, so the text may have been written before the
      // wait began.
      if (ReadFile(Product() / name).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    // Running out of time is reported, not asserted, so the caller can add the program's error
    // output to the failure.
    return false;
  }
};

TEST_F(ProgramWindow, AStreamedSceneRendersWithTheWindowAndTheProgramEndsAfterTheSave) {
  const fs::path image = scratch / "image.png";
  // Renderer and client find each other by the instance name "window", which also names the log
  // and the autosave folder checked below. Only the renderer gets the display.
  Program renderer(BuildFolder / "corvane", {"--instance-name", "window"}, WithDisplay(), scratch / "corvane");
  ASSERT_TRUE(renderer.Started());
  Program client(
      BuildFolder / "tools/scene-client",
      {"--scene", "quad", "--instance-name", "window", "--image", image.string(), "--width", "64", "--height", "48",
       "--timeout", "120"},
      Environment(), scratch / "client");
  ASSERT_TRUE(client.Started());
  // The wait is longer than the client's own timeout of 120 s, so a stuck render ends with the
  // client's exit code and message.
  EXPECT_EQ(client.Wait(150s), 0) << ReadFile(scratch / "client.err");
  // Nothing signals the renderer: it has to end by itself once the image is saved.
  EXPECT_EQ(renderer.Wait(30s), 0) << ReadFile(scratch / "corvane.err");
  EXPECT_TRUE(fs::exists(image));
  // Only the program with its window keeps the finished render as an autosave.
  EXPECT_TRUE(fs::exists(Product() / "window-Autosaves/autosave_Last render.tif"));
  EXPECT_NE(ReadFile(Product() / "window-log.txt").find("RenderTime: "), std::string::npos);
}

TEST_F(ProgramWindow, SigtermQuitsTheWindowedProgramWithZero) {
  Program renderer(BuildFolder / "corvane", {"--instance-name", "term"}, WithDisplay(), scratch / "corvane");
  ASSERT_TRUE(renderer.Started());
  // A SIGTERM before the program handles it would kill the process by default, with no exit code
  // of zero. The log line and the socket below show that the start has got far enough.
  ASSERT_TRUE(LogShows("term-log.txt", "Hardware Acceleration: ", 30s)) << ReadFile(scratch / "corvane.err");
  // The server is up once the socket answers.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // If the socket does not appear within 30 s the loop just ends, and the exit code decides the
  // test.
  while (!fs::exists(scratch / "runtime/com.kivoran.orvexinterface.term") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  renderer.Signal(SIGTERM);
  EXPECT_EQ(renderer.Wait(30s), 0) << ReadFile(scratch / "corvane.err");
}

TEST_F(ProgramWindow, AStartWithAutosavesWritesNothingToTheTerminalAndLogsTheCodecsLinesOnce) {
  const fs::path autosaves = Product() / "quiet-Autosaves";
  fs::create_directories(autosaves);
  // The files must be there before the program starts, as it is the loading at startup that makes
  // the codec speak.
  for (const char* name : {"autosave_Last render.tif", "autosave_.tif"})
    ASSERT_TRUE(Orvex::SaveImageByExtension((autosaves / name).wstring(), Image(16, 8), true, nullptr));
  Program renderer(BuildFolder / "corvane", {"--instance-name", "quiet"}, WithDisplay(), scratch / "corvane");
  ASSERT_TRUE(renderer.Started());
  ASSERT_TRUE(LogShows("quiet-log.txt", "Hardware Acceleration: ", 30s)) << ReadFile(scratch / "corvane.err");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(scratch / "runtime/com.kivoran.orvexinterface.quiet") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  renderer.Signal(SIGTERM);
  EXPECT_EQ(renderer.Wait(30s), 0);
  // Both streams must be completely empty, so one stray line from a library fails the test.
  EXPECT_EQ(ReadFile(scratch / "corvane.err"), "");
  EXPECT_EQ(ReadFile(scratch / "corvane.out"), "");
  // What the codec said about each file is one line of the log, naming the file.
  const std::string log = ReadFile(Product() / "quiet-log.txt");
  for (const char* name : {"autosave_Last render.tif", "autosave_.tif"}) {
    // Builds the file's path in brackets followed by the line end, so it matches only where a log
    // line closes with that path.
    std::string named = "(";
    named += (autosaves / name).string();
    named += ")\n";
    EXPECT_NE(log.find(named), std::string::npos) << log;
    // First and last occurrence being the same means there is exactly one, given that the line
    // above found it.
    EXPECT_EQ(log.find(named), log.rfind(named));
  }
}

TEST_F(ProgramWindow, WithoutADisplayTheProgramNamesTheCauseAndEndsWithOne) {
  // One case leaves DISPLAY out altogether; the other names a display on which no server is
  // expected.
  const struct {
    std::optional<std::string> display;
    std::string text;
  } cases[] = {
      {std::nullopt, "corvane: DISPLAY is not set; run with --noui to render without a window\n"},
      {":4097", "corvane: Cannot open the display \":4097\"; run with --noui to render without a window\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> environment = Environment();
    if (c.display) environment.push_back("DISPLAY=" + *c.display);
    // Takes the environment built here and not WithDisplay(), which would pass on the real
    // display.
    Program renderer(BuildFolder / "corvane", {"--instance-name", "nodisplay"}, environment, scratch / "corvane");
    ASSERT_TRUE(renderer.Started());
    EXPECT_EQ(renderer.Wait(30s), 1);
    // Compares the whole error output, so extra toolkit messages fail as well.
    EXPECT_EQ(ReadFile(scratch / "corvane.err"), c.text);
  }
}

}  // namespace
