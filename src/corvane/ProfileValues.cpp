/*
 * Reads and writes single typed values in the settings file. Each call opens the key afresh, so
 * nothing is cached between calls. Readers look the entry up and then test the stored type, so a
 * key that does not open, a missing entry and a value of another type all end in the same fallback
 * result.
 */
#include "corvane/ProfileValues.h"

#include <system_error>

#include "corvane/RegistrySettings.h"
#include "platform/SettingsFile.h"
#include "platform/UserFolders.h"

namespace Orvex {
namespace {

// Callers keep the opened key in a local while they use the returned pointer, and hand out copies
// of the value.
const platform::SettingsKey::Value* Find(const std::optional<platform::SettingsKey>& key, std::wstring_view entry) {
  return key ? key->Find(entry) : nullptr;
}

std::optional<platform::SettingsKey> OpenForReading() {
  std::error_code error;
  return platform::SettingsKey::Open(platform::UserConfigFolder(), RegistryKeyPath, error);
}

bool Write(std::wstring_view entry, platform::SettingsKey::Value value) {
  std::error_code error;
  auto key = platform::SettingsKey::OpenOrCreate(platform::UserConfigFolder(), RegistryKeyPath, error);
  // Set's result tests true on failure, hence the negation; when the key could not be opened, Set
  // is not called and the result is false.
  return key && !key->Set(entry, std::move(value));
}

}  // namespace

std::uint32_t GetProfileInt(std::wstring_view entry, std::uint32_t defaultValue) {
  const auto key = OpenForReading();
  const auto* value = Find(key, entry);
  const auto* number = value ? std::get_if<std::uint32_t>(value) : nullptr;
  return number ? *number : defaultValue;
}

bool WriteProfileInt(std::wstring_view entry, std::uint32_t value) { return Write(entry, value); }

std::wstring GetProfileString(std::wstring_view entry) {
  const auto key = OpenForReading();
  const auto* value = Find(key, entry);
  const auto* text = value ? std::get_if<std::wstring>(value) : nullptr;
  return text ? *text : std::wstring();
}

bool WriteProfileString(std::wstring_view entry, const std::wstring& text) { return Write(entry, text); }

std::optional<std::vector<std::uint8_t>> GetProfileBinary(std::wstring_view entry) {
  const auto key = OpenForReading();
  const auto* value = Find(key, entry);
  const auto* bytes = value ? std::get_if<platform::SettingsKey::Bytes>(value) : nullptr;
  if (!bytes) return std::nullopt;
  return *bytes;
}

bool WriteProfileBinary(std::wstring_view entry, std::span<const std::uint8_t> bytes) {
  return Write(entry, platform::SettingsKey::Bytes(bytes.begin(), bytes.end()));
}

}  // namespace Orvex
