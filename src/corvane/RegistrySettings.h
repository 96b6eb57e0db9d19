#pragma once
// The renderer's per-user settings under the key "Software\Kivoran\Corvane Server\Corvane",
// kept in a settings file below the user's configuration folder. The key is opened (or
// created) on every call; when it cannot be, readers give false or an empty text and
// writers report false.
#include <cstdint>
#include <string>

namespace Orvex {

extern const wchar_t* const RegistryKeyPath;

bool WriteRegistryString(const std::wstring& valueName, const std::wstring& text);
bool WriteRegistryFlag(const std::wstring& valueName, std::uint8_t flag);

// On a key created by this call the value is first stored as number 0. True only for a
// number value of 1.
bool ReadRegistryFlag(const std::wstring& valueName);
// On a key created by this call the value is first stored as number 0. A missing value and
// a number value both give an empty text.
std::wstring ReadRegistryString(const std::wstring& valueName);

}  // namespace Orvex
