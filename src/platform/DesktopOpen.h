#pragma once
// Opens a file or an address with the desktop's default program ("xdg-open", found on PATH).
#include <string>

namespace platform {

// Starts "xdg-open" with `target` as its one argument, without a shell; a thread of ours
// reaps it when it ends. True when it started. An empty target, or one that would read as an
// option (leading '-'), starts nothing.
bool OpenWithDesktop(const std::string& target);

}  // namespace platform
