#pragma once
// Per-user settings that stand in for registry keys: one text file per key path. Each
// backslash-separated component of the key path is a folder below the root, the last one
// the file; value names and texts are kept as given. Every change rewrites the file
// atomically. A reader that does not know a value's type skips that value's line.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace platform {

class SettingsKey {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Value = std::variant<std::uint32_t, std::wstring, Bytes>;  // a number, a text or raw bytes

  // The key's file below `root`; empty when the root is empty or a component of the key path
  // is empty, ".", "..", or holds '/' or NUL.
  static std::filesystem::path KeyFile(const std::filesystem::path& root, std::wstring_view keyPath);

  // Opens the key, creating an empty one (and its folders) when it does not exist yet.
  static std::optional<SettingsKey> OpenOrCreate(const std::filesystem::path& root, std::wstring_view keyPath,
                                                 std::error_code& error);
  // Opens an existing key only.
  static std::optional<SettingsKey> Open(const std::filesystem::path& root, std::wstring_view keyPath,
                                         std::error_code& error);

  // True when OpenOrCreate had to create the key.
  bool WasCreated() const { return created_; }

  const Value* Find(std::wstring_view name) const;
  // Stores the value and writes the key's file at once.
  std::error_code Set(std::wstring_view name, Value value);

  // The file form of a key's values, one "type name=value" line each.
  static std::string Format(const std::map<std::wstring, Value, std::less<>>& values);
  static std::map<std::wstring, Value, std::less<>> Parse(std::string_view text);

 private:
  SettingsKey(std::filesystem::path file, std::map<std::wstring, Value, std::less<>> values, bool created)
      : file_(std::move(file)), values_(std::move(values)), created_(created) {}

  std::filesystem::path file_;
  std::map<std::wstring, Value, std::less<>> values_;
  bool created_ = false;
};

}  // namespace platform
