/*
 * Starts the desktop's opener as a child process and returns without waiting for it to end.
 * OpenWithDesktop refuses an unusable target, builds the spawn attributes, spawns, and passes the
 * child's pid to a detached thread that runs Reap. The opener's own exit status is discarded, so
 * true says nothing about whether the target was shown.
 */
#include "platform/DesktopOpen.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform {
namespace {

// The opener runs with the default signal dispositions and an empty mask, whatever this
// process blocks or ignores.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ready_ = ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
             ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
             ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* Get() const { return ready_ ? &attributes_ : nullptr; }

 private:
  posix_spawnattr_t attributes_;
  bool ready_ = false;
};

// Repeats a wait that a signal interrupted; giving up there would leave the ended child as a
// zombie.
void Reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool OpenWithDesktop(const std::string& target) {
  if (target.empty() || target.front() == '-') return false;
  const SpawnAttributes attributes;
  if (!attributes.Get()) return false;
  // argv needs pointers to writable characters, so both strings are local copies.
  std::string program = "xdg-open";
  std::string argument = target;
  char* const argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, attributes.Get(), argv, environ) != 0) return false;
  std::thread([pid] { Reap(pid); }).detach();
  return true;
}

}  // namespace platform
