// Renderer processes: the /proc scan, the kept process's stop, and the renderer's arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CorvaneRubyExporter/ProcessControl.h"
#include "CorvaneRubyExporter/RendererLookup.h"
#include "CorvaneRubyExporter/RubyExporterPlatformSupport.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A /proc of its own: one folder per process with a stat line and, where given, an exe link.
class FakeProc : public testing::Test {
 protected:
  // Each test gets a new empty root, so processes made in one are not seen by another.
  void SetUp() override {
    char pattern[] = "/tmp/corvane-proc-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes a line such as "11 (Corvane) S 1 1 1". The stream is a temporary and closes at once, so
  // the scan finds the text on disk. An empty executable means no exe link. Link targets are not
  // created in bin, so a match has to come from the link's text.
  void Process(int pid, const std::string& comm, char state, const std::string& executable) {
    const fs::path folder = root_ / std::to_string(pid);
    fs::create_directories(folder);
    std::ofstream(folder / "stat") << pid << " (" << comm << ") " << state << " 1 1 1\n";
    if (!executable.empty()) fs::create_symlink(root_ / "bin" / executable, folder / "exe");
  }

  fs::path root_;
};

// The processes add up from step to step, so each false result covers all those made so far.
TEST_F(FakeProc, MatchesTheExecutablesExactName) {
  Process(10, "bash", 'S', "bash");
  // A folder whose name is no number, as the real /proc also has, must be passed over.
  fs::create_directories(root_ / "self");
  EXPECT_FALSE(ClientProcess::ProcessRunning(root_, "corvane"));
  Process(11, "Corvane", 'S', "Corvane");
  EXPECT_FALSE(ClientProcess::ProcessRunning(root_, "corvane"));
  // The command name matches here, but state Z means the process has ended, so it does not count
  // as running.
  Process(12, "corvane", 'Z', "");
  EXPECT_FALSE(ClientProcess::ProcessRunning(root_, "corvane"));
  // The link outranks the command name: the process calls itself "renamed" but runs corvane.
  Process(13, "renamed", 'R', "corvane");
  EXPECT_TRUE(ClientProcess::ProcessRunning(root_, "corvane"));
}

TEST_F(FakeProc, AnUnreadableExecutableIsJudgedByItsCommandName) {
  // Differs from the ended process in the test above only in its state, S instead of Z, and pid.
  Process(20, "corvane", 'S', "");
  EXPECT_TRUE(ClientProcess::ProcessRunning(root_, "corvane"));
}

// Signal 0 delivers nothing and only checks that the pid exists. An ended process nobody has
// waited for still exists, so a false result also shows that it was reaped.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(PlatformSupport, StopWaitsTwoSecondsThenKills) {
  Orvex::RubyExporterPlatformSupport support;
  support.StopProcess();  // nothing kept: nothing happens
  ASSERT_TRUE(support.StartProcess(L"/bin/sleep", {L"sleep", L"30"}, L"/"));
  // Read before the stop, which clears Info().
  const pid_t pid = support.Info()->process->Pid();
  const auto start = std::chrono::steady_clock::now();
  support.StopProcess();
  const auto waited = std::chrono::steady_clock::now() - start;
  // sleep would run for 30 s, so the whole grace period passes before the kill. The bound sits 100
  // ms under 2 s to allow for timer differences.
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 5s);
  EXPECT_FALSE(Alive(pid));
  EXPECT_EQ(nullptr, support.Info());

  ASSERT_TRUE(support.StartProcess(L"/bin/true", {L"true"}, L"/"));
  const auto quick = std::chrono::steady_clock::now();
  support.StopProcess();
  // true ends by itself, so the stop must return early and not use up its 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - quick, 1500ms);
}

TEST(PlatformSupport, ASecondStartLeavesTheFirstProcessRunning) {
  Orvex::RubyExporterPlatformSupport support;
  ASSERT_TRUE(support.StartProcess(L"/bin/sleep", {L"sleep", L"30"}, L"/"));
  // Saved now because the second start replaces what Info() describes; after it, the support
  // object no longer knows this process, and the test has to kill it itself.
  const pid_t first = support.Info()->process->Pid();
  ASSERT_TRUE(support.StartProcess(L"/bin/true", {L"true"}, L"/"));
  support.StopProcess();
  EXPECT_TRUE(Alive(first));
  ::kill(first, SIGKILL);
  EXPECT_FALSE(support.StartProcess(L"/no/such/program", {L"x"}, L"/"));
  // A failed start still leaves an Info() object behind, marked as not started, so a non-null
  // Info() alone does not mean that a process exists.
  EXPECT_FALSE(support.Info()->started);
}

TEST(Renderer, ArgumentVectorAndRelativePath) {
  // Without an interface path, both the option and its value are left out. The path with a space
  // stays a single element and needs no quotes.
  EXPECT_EQ((std::vector<std::wstring>{L"/A B/x64/8.0.0/corvane", L"--sketchup-version", L"21.0.391"}),
            Orvex::RendererArguments(L"/A B/x64/8.0.0/corvane", std::nullopt, "21.0.391", false));
  EXPECT_EQ((std::vector<std::wstring>{L"/e", L"--interface-path", L"/d/tmp", L"--sketchup-version", L"1"}),
            Orvex::RendererArguments(L"/e", L"/d/tmp", "1", false));
  // Without a display the renderer runs without its window; the order stays otherwise.
  EXPECT_EQ((std::vector<std::wstring>{L"/e", L"--interface-path", L"/d/tmp", L"--sketchup-version", L"1", L"--noui"}),
            Orvex::RendererArguments(L"/e", L"/d/tmp", "1", true));
  EXPECT_EQ("/x64/8.0.0/corvane", Orvex::RendererRelativePath);
  // On a 64-bit system both modules start the x64 renderer.
  EXPECT_EQ("/x64/8.0.0/corvane", Orvex::RendererRelativePathCopy());
  EXPECT_EQ(L"corvane", Orvex::RendererFileName());
}

TEST(ChildProcess, AnEndedProcessGivesItsStatusOnce) {
  std::optional<ClientProcess::ChildProcess> child = ClientProcess::Spawn("/bin/sh", {"sh", "-c", "exit 3"}, "/");
  ASSERT_TRUE(child);
  std::optional<int> status;
  // At most 200 tries 10 ms apart, about 2 s, so a child that never ends fails the test and does
  // not hang it.
  for (int i = 0; i < 200 && !status; ++i) {
    status = child->EndedStatus();
    if (!status) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(status);
  EXPECT_EQ("exit status 3", ClientProcess::DescribeEnd(*status));
  // The system hands out an ended child's status only once, so the caller must keep it. An empty
  // result therefore means either still running or already reported.
  EXPECT_FALSE(child->EndedStatus()) << "reaped once";

  std::optional<ClientProcess::ChildProcess> sleeper = ClientProcess::Spawn("/bin/sleep", {"sleep", "30"}, "/");
  ASSERT_TRUE(sleeper);
  EXPECT_FALSE(sleeper->EndedStatus()) << "still running";
  ::kill(sleeper->Pid(), SIGKILL);
  // Without this the old status would still be set and the loop below would not run at all.
  status.reset();
  for (int i = 0; i < 200 && !status; ++i) {
    status = sleeper->EndedStatus();
    if (!status) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(status);
  // The same integer tells a normal exit from a death by signal, so it should go through
  // DescribeEnd and not be read as an exit code.
  EXPECT_EQ("signal 9", ClientProcess::DescribeEnd(*status));
}

}  // namespace
