/*
 * Converts wide paths to file-system paths through exact UTF-8 and gives nothing for a path that
 * has no exact form. ExactFileSystemPath decides and the logging and empty-path variants build on
 * it, while FileSystemPathProblem repeats its two tests, so a new reason for refusal belongs in
 * both.
 */
#include "foundation/FileSystemPath.h"

#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "platform/Utf.h"

namespace Orvex {

std::optional<std::filesystem::path> ExactFileSystemPath(const std::wstring& path) {
  if (path.find(L'\0') != std::wstring::npos) return std::nullopt;
  std::optional<std::string> exact = platform::ExactUtf8(path);
  if (!exact) return std::nullopt;
  return std::filesystem::path(std::move(*exact));
}

std::string FileSystemPathProblem(const std::wstring& path) {
  // A NUL is valid Unicode, so it needs a test of its own.
  if (path.find(L'\0') != std::wstring::npos)
    return "Cannot use the path \"" + ToUtf8(path) + "...\": it holds a NUL character";
  if (!platform::ExactUtf8(path)) return "Cannot use the path \"" + ToUtf8(path) + "\": it is not valid Unicode";
  return {};
}

std::optional<std::filesystem::path> FileSystemPathOrLog(const std::wstring& path) {
  std::optional<std::filesystem::path> exact = ExactFileSystemPath(path);
  if (!exact) GetLogstream() << FileSystemPathProblem(path) << std::endl;
  return exact;
}

std::filesystem::path FileSystemPathOrEmpty(const std::wstring& path) {
  return ExactFileSystemPath(path).value_or(std::filesystem::path());
}

}  // namespace Orvex
