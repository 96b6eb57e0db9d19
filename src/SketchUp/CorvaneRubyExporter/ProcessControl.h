#pragma once
// Starting, watching and ending processes: posix_spawn with an argument vector (never a
// shell), a pidfd to wait on, and a scan of /proc.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ClientProcess {

// A started child. The pidfd names that very process, so waiting on it and killing it can
// never reach a later process that reuses the id.
class ChildProcess {
 public:
  ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Leaves the process running (it is reaped later, or by init once this process has gone).
  ~ChildProcess();

  pid_t Pid() const { return pid_; }
  // Waits up to `limit` for the process to end; sends SIGKILL when it has not. Reaps it
  // either way. True when it ended by itself.
  bool StopWithin(std::chrono::milliseconds limit);
  // Ends watching without waiting for the process.
  void Release();
  // When the process has ended: reaps it and gives its wait status; nothing while it runs.
  std::optional<int> EndedStatus();

 private:
  pid_t pid_;
  int pidfd_;
};

// Starts `arguments` (the first is the executable) in `workingFolder`, in a session of its
// own with the default signal dispositions and an empty signal mask. Nothing when the start
// failed.
std::optional<ChildProcess> Spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                  const std::filesystem::path& workingFolder);

// A wait status in words: "exit status 1", "signal 9".
std::string DescribeEnd(int status);

// True when a live process below `procRoot` (normally "/proc") runs an executable whose file
// name is exactly `name`. Processes whose executable link cannot be read are judged by the
// command name of their stat line; zombies do not count.
bool ProcessRunning(const std::filesystem::path& procRoot, const std::string& name);

}  // namespace ClientProcess
