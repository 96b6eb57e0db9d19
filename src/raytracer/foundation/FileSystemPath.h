#pragma once
// Wide paths handed to the file system. A path from the wire may hold an unpaired surrogate,
// which has no exact UTF-8 form, or a NUL, which ends the name early: a lossy form of either
// names another file, so such a path is refused rather than converted.
#include <filesystem>
#include <optional>
#include <string>

namespace Orvex {

// Nothing when the path cannot name a file exactly.
std::optional<std::filesystem::path> ExactFileSystemPath(const std::wstring& path);
// Why the path cannot name a file, in one line that shows its lossy form; empty when it can.
std::string FileSystemPathProblem(const std::wstring& path);
// ExactFileSystemPath, logging the problem when there is no exact form.
std::optional<std::filesystem::path> FileSystemPathOrLog(const std::wstring& path);
// An empty path when there is no exact form: opening, reading or renaming it fails and touches
// no file.
std::filesystem::path FileSystemPathOrEmpty(const std::wstring& path);

}  // namespace Orvex
