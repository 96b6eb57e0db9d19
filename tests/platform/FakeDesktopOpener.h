#pragma once
// Test support: a fake "xdg-open" first on PATH that records the arguments of each start,
// and a check that no child of this process is left over (running or as a zombie).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ScratchFolder.h"

namespace testing_support {

class FakeDesktopOpener {
 public:
  FakeDesktopOpener() {
    const std::filesystem::path script = folder_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                          << (folder_ / "record.tmp").string() << "' && mv '" << (folder_ / "record.tmp").string()
                          << "' '" << record_.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  // The arguments of the start that finished since the last call (waiting up to ten seconds),
  // nothing when none did.
  std::optional<std::vector<std::string>> TakeArguments() const {
    if (!WaitFor([this] { return std::filesystem::exists(record_); })) return std::nullopt;
    std::ifstream in(record_);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> arguments;
    for (int count = std::stoi(line); count > 0 && std::getline(in, line); --count) arguments.push_back(line);
    std::filesystem::remove(record_);
    return arguments;
  }

  // True when the opener was started since the last TakeArguments (no waiting).
  bool Started() const { return std::filesystem::exists(record_); }

  const std::filesystem::path& Folder() const { return folder_.path(); }

  // Waits up to ten seconds until this process has no child left.
  static bool NoChildLeft() {
    return WaitFor([] {
      const std::string parent = std::to_string(::getpid());
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        std::string ppid;
        fields >> state >> ppid;
        if (ppid == parent) return false;
      }
      return true;
    });
  }

 private:
  template <class Condition>
  static bool WaitFor(const Condition& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  ScratchFolder folder_;
  std::filesystem::path record_ = folder_ / "record";
  ScopedEnvironmentVariable path_{"PATH", folder_.path().string() + ":" + SearchPath()};

  static std::string SearchPath() {
    const char* path = ::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }
};

}  // namespace testing_support
