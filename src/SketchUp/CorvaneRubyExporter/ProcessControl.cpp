/*
 * Starts child processes, watches and ends them, and searches a proc folder for a running program.
 * Spawn sets up the start attributes, starts the process and puts its id and a pidfd into a
 * ChildProcess, which owns both. EndedStatus, StopWithin and Release each set the id to -1 once
 * the child is reaped or handed to a reaping thread, so no id is waited for after it may have been
 * reused. The search shares no state with ChildProcess and reads only links and stat lines.
 */
#include "CorvaneRubyExporter/ProcessControl.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace ClientProcess {
namespace {

int OpenPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Blocks until the child has ended. A signal handler can interrupt the wait, which is then
// repeated; another error, such as no such child, ends the loop.
void Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  bool Prepare(const std::filesystem::path& workingFolder) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The two signal sets take effect only through their flags in the last call; without them the
    // child would inherit this process's mask and ignored signals.
    return ::posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str()) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSIGDEF) == 0;
  }

  std::optional<pid_t> Run(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow the strings of `arguments`, which outlive the call; the list must end
    // with a null pointer.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, executable.c_str(), &actions_, &attributes_, argv.data(), environ) != 0)
      return std::nullopt;
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::optional<pid_t> SpawnPid(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                              const std::filesystem::path& workingFolder) {
  SpawnSettings settings;
  if (!settings.Prepare(workingFolder)) return std::nullopt;
  return settings.Run(executable, arguments);
}

std::string FileName(std::string target) {
  static const std::string deleted = " (deleted)";
  // Linux appends this mark to the link of an executable removed while it runs: "/opt/a/tool
  // (deleted)" gives "tool".
  if (target.size() > deleted.size() && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  const std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

// "pid (comm) S ...": the command name and the state letter.
std::optional<std::pair<std::string, char>> StatLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // A command name may itself hold parentheses, so the first "(" and the last ")" bound it: "12
  // (a) b) S 1" gives "a) b" and 'S'.
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= line.size())
    return std::nullopt;
  return std::make_pair(line.substr(open + 1, close - open - 1), line[close + 2]);
}

bool IsProcessFolder(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), pidfd_(other.pidfd_) {
  // The emptied source owns nothing, so its destructor neither reaps the child nor closes the
  // descriptor.
  other.pid_ = -1;
  other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is given up first; otherwise its descriptor would leak and it would
    // stay a zombie.
    Release();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    other.pid_ = -1;
    other.pidfd_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { Release(); }

void ChildProcess::Release() {
  if (pid_ > 0) {
    // The thread gets a copy of the id, since this object may be gone long before the child ends.
    const pid_t pid = pid_;
    std::thread([pid] { Reap(pid); }).detach();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pid_ = -1;
  pidfd_ = -1;
}

std::optional<int> ChildProcess::EndedStatus() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // waitpid gives 0 while the child runs. The status is handed out once; later calls find no id
  // and return nothing.
  if (reaped != pid_) return std::nullopt;
  pid_ = -1;
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  return status;
}

bool ChildProcess::StopWithin(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return true;
  bool ended = false;
  if (pidfd_ >= 0) {
    // A pidfd becomes readable when its process ends, so poll gives 0 only when the limit passed
    // first. Without a pidfd there is no such wait: the child is killed at once and the result is
    // false.
    pollfd watch{pidfd_, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&watch, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
    }
    ended = ready > 0;
    if (!ended) ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    ::close(pidfd_);
    pidfd_ = -1;
  } else {
    ::kill(pid_, SIGKILL);
  }
  // Needed after a normal end too, since an ended child stays a zombie until it is waited for.
  Reap(pid_);
  pid_ = -1;
  return ended;
}

std::optional<ChildProcess> Spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                  const std::filesystem::path& workingFolder) {
  const std::optional<pid_t> pid = SpawnPid(executable, arguments, workingFolder);
  if (!pid) return std::nullopt;
  // An unreaped child keeps its id, so the pidfd names this child even if it has already ended.
  return ChildProcess(*pid, OpenPidfd(*pid));
}

std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool ProcessRunning(const std::filesystem::path& procRoot, const std::string& name) {
  std::error_code error;
  // The error-code forms keep an unreadable folder from throwing; the scan then stops and the
  // answer is false.
  for (std::filesystem::directory_iterator entry(procRoot, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!IsProcessFolder(entry->path().filename().string())) continue;
    const auto stat = StatLine(entry->path() / "stat");
    if (!stat || stat->second == 'Z' || stat->second == 'X') continue;
    std::error_code linkError;
    const std::filesystem::path target = std::filesystem::read_symlink(entry->path() / "exe", linkError);
    const std::string executable = linkError ? stat->first : FileName(target.string());
    if (executable == name) return true;
  }
  return false;
}

}  // namespace ClientProcess
