#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

inline constexpr std::size_t TextFileLimit = std::size_t{64} << 20;

// The file's bytes; none when it cannot be opened or read, is not a regular file or holds
// more than TextFileLimit bytes. Works for /proc files, whose reported size is 0.
std::optional<std::string> ReadTextFile(const std::filesystem::path& file);

// Writes `content` to a temporary file in the target's folder, flushes it to disk and renames
// it over the target, so a failure never leaves a partial file or destroys the previous one.
// The new file gets mode 0600 unless the target existed, whose mode it keeps.
std::error_code WriteFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace platform
