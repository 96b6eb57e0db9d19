/*
 * Starts a program without a shell, collects its standard output through a pipe and gives it back
 * only after a clean exit. Tests call SKIP_WITHOUT_TOOL first, then RunTool.
 */
#pragma once
// Test support: runs an outside program (exiftool, identify, ffprobe) with an argument vector
// and returns what it printed on standard output; none when it is not installed or fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

inline bool ToolInstalled(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((std::string(folder) + name).c_str(), X_OK) == 0) return true;
  return false;
}

inline std::optional<std::string> RunTool(const std::vector<std::string>& arguments) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child needs just the write end, now its standard output.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // These pointers refer to the caller's strings, which outlive the call. The list must name at
  // least the program.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The parent has closed its write end by now; otherwise read would never report the end. Output
  // is drained before waiting, since a child facing a full pipe would never exit.
  std::string text;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace testing_support

// The name must be a string literal, as it is joined to the message. GTEST_SKIP returns from the
// enclosing function, so this belongs in the test body.
#define SKIP_WITHOUT_TOOL(name) \
  if (!testing_support::ToolInstalled(name)) GTEST_SKIP() << name " is not installed"
