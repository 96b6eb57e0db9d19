#pragma once
// Names from outside that become part of a path the system builds itself (instance names,
// socket names): only ASCII letters, digits, '.', '_' and '-', never "..", and not ".".
#include <string>
#include <string_view>

namespace platform {

// An empty name is not safe; callers that allow "no name" test for that first.
bool IsSafeName(std::string_view name);
bool IsSafeName(std::wstring_view name);

// Throws std::invalid_argument naming `what` and the rule when `name` is not safe.
void RequireSafeName(std::string_view name, std::string_view what);
void RequireSafeName(std::wstring_view name, std::string_view what);

}  // namespace platform
