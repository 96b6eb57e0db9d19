/*
 * Starts programs of the build as child processes and gives each test a private set of user
 * folders to run them in. A test takes its variables from Environment(), passes them to a Program,
 * checks Started(), and then waits for the exit code or sends a signal. The child's output goes to
 * two files, which ReadFile reads back. A child that was not seen to end is killed and reaped when
 * its Program is destroyed, so none outlives its test.
 */
#pragma once
// Test support: the renderer program and the scene client of this build, run as processes with
// every per-user folder in a scratch folder and no display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"

namespace testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two levels above the test's own executable: for /b/tests/x this is /b.
inline const fs::path BuildFolder = fs::read_symlink("/proc/self/exe").parent_path().parent_path();

// A file that is missing or cannot be opened gives an empty string.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program of the build, started with its own environment; output goes to files.
class Program {
 public:
  Program(const fs::path& program, const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const fs::path& output) {
    // The arrays point into the caller's strings, which need to live only until posix_spawn
    // returns. The casts are there because its signature takes pointers to non-const char. Both
    // arrays must end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (output.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (output.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // After a failure the pid's value is unspecified, so -1 marks that there is no child.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A copy would kill and reap the same child a second time.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    // Once Wait has reaped the child, its pid may belong to another process and must not be
    // signalled.
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return pid_ > 0; }
  // Call it only while the child is started and not yet reaped: kill takes a pid of -1 to mean
  // every process the caller may signal.
  void Signal(int signal) const { ::kill(pid_, signal); }

  // The exit code, or -1 when it has not ended normally within `limit` (it is then killed).
  int Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    // ended_ stays false after a timeout, so it is the destructor that kills the child; until then
    // it runs on and Wait may be called again.
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

class ProgramRoad : public ::testing::Test {
 protected:
  ProgramRoad() {
    ::chmod((scratch / "").c_str(), 0700);
    fs::create_directories(scratch / "runtime");
    ::chmod((scratch / "runtime").c_str(), 0700);
  }

  // No display, every per-user folder in the scratch folder.
  std::vector<std::string> Environment() const {
    // This is the child's whole environment, not an addition to the test's own, so DISPLAY is
    // absent simply because it is not listed.
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
                                            "XDG_DATA_HOME=" + (scratch / "data").string(),
                                            "XDG_CONFIG_HOME=" + (scratch / "config").string(),
                                            "HOME=" + scratch.path().string(), "TMPDIR=" + scratch.path().string()};
    // Passed on only when set, since building a string from the null that getenv returns is not
    // allowed.
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = ::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    return environment;
  }

  // Lies below the folder that Environment() gives as XDG_DATA_HOME.
  fs::path Product() const { return scratch / "data/Kivoran/CorVane"; }

  testing_support::ScratchFolder scratch;
};

}  // namespace testing_support
