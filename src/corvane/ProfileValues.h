#pragma once
// The main frame's profile values, section "Corvane". The profile's key names the same key as
// the renderer's registry settings (key names ignore case there), so both live in the one
// settings file of RegistryKeyPath. Readers never create the key; writers report false when
// the value could not be stored.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

// The stored number, or `defaultValue` when the value is missing or is not a number.
std::uint32_t GetProfileInt(std::wstring_view entry, std::uint32_t defaultValue);
bool WriteProfileInt(std::wstring_view entry, std::uint32_t value);

// The stored text; empty when the value is missing or is not a text.
std::wstring GetProfileString(std::wstring_view entry);
bool WriteProfileString(std::wstring_view entry, const std::wstring& text);

// The stored bytes; nothing when the value is missing or holds no bytes.
std::optional<std::vector<std::uint8_t>> GetProfileBinary(std::wstring_view entry);
bool WriteProfileBinary(std::wstring_view entry, std::span<const std::uint8_t> bytes);

}  // namespace Orvex
