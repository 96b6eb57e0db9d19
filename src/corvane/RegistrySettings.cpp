/*
 * Stores flags and texts as typed values in a settings key that each call opens afresh, so nothing
 * is cached between calls. Writers go through Write and readers through OpenKeyForReading, which
 * also seeds a newly created key. A stored value of another type reads as false or as an empty
 * text.
 */
#include "corvane/RegistrySettings.h"

#include <optional>
#include <system_error>

#include "platform/SettingsFile.h"
#include "platform/UserFolders.h"

namespace Orvex {
namespace {

std::optional<platform::SettingsKey> OpenKey() {
  std::error_code error;
  return platform::SettingsKey::OpenOrCreate(platform::UserConfigFolder(), RegistryKeyPath, error);
}

bool Write(const std::wstring& valueName, platform::SettingsKey::Value value) {
  auto key = OpenKey();
  // Set's result tests true on failure, hence the negation; without a key nothing is written and
  // the answer is false.
  return key && !key->Set(valueName, std::move(value));
}

// The key, or empty when it could not be opened or had to be created (the value is then
// stored as number 0, as a first run expects).
std::optional<platform::SettingsKey> OpenKeyForReading(const std::wstring& valueName) {
  auto key = OpenKey();
  if (key && key->WasCreated()) {
    key->Set(valueName, std::uint32_t{0});
    return std::nullopt;
  }
  return key;
}

}  // namespace

const wchar_t* const RegistryKeyPath = L"Software\\Kivoran\\Corvane Server\\Corvane";

bool WriteRegistryString(const std::wstring& valueName, const std::wstring& text) { return Write(valueName, text); }

bool WriteRegistryFlag(const std::wstring& valueName, std::uint8_t flag) {
  return Write(valueName, std::uint32_t{flag});
}

bool ReadRegistryFlag(const std::wstring& valueName) {
  const auto key = OpenKeyForReading(valueName);
  const auto* value = key ? key->Find(valueName) : nullptr;
  const auto* number = value ? std::get_if<std::uint32_t>(value) : nullptr;
  return number != nullptr && *number == 1;
}

std::wstring ReadRegistryString(const std::wstring& valueName) {
  const auto key = OpenKeyForReading(valueName);
  const auto* value = key ? key->Find(valueName) : nullptr;
  const auto* text = value ? std::get_if<std::wstring>(value) : nullptr;
  // Cuts the text at its first NUL; when there is none, find gives npos and substr keeps the whole
  // text.
  return text ? text->substr(0, text->find(L'\0')) : std::wstring();
}

}  // namespace Orvex
