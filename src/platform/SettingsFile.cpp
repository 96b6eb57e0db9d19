/*
 * Keeps a key's named values in a text file, with a map of the same values in memory. Open turns
 * the key path into a file name and parses the file into the map; Set formats a changed copy of
 * the map and writes the whole file before the copy replaces the map. Names and texts pass through
 * Escape on the way out and Unescape on the way in, so the two must agree on the escapes.
 */
#include "platform/SettingsFile.h"

#include <charconv>

#include "platform/TextFile.h"
#include "platform/Utf.h"

namespace platform {
namespace {

constexpr std::string_view NumberType = "dword";
constexpr std::string_view TextType = "sz";
constexpr std::string_view BytesType = "binary";
constexpr std::string_view HexDigits = "0123456789abcdef";

// Backslash escapes keep every value on one line and '=' out of names.
std::string Escape(std::wstring_view text) {
  std::string escaped;
  // Going byte by byte works for UTF-8: the bytes of a multi-byte character are 0x80 or above, so
  // none can be mistaken for a character below.
  for (const char c : WideToUtf8(text)) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '=': escaped += "\\="; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Reads escaped text up to an unescaped `stop` (or the end); `text` is left after it.
std::wstring Unescape(std::string_view& text, char stop) {
  std::string plain;
  // With stop '=', the text a\=b=5 gives the name a=b and leaves =5. A backslash that ends the
  // text stands for itself.
  while (!text.empty() && text.front() != stop) {
    char c = text.front();
    text.remove_prefix(1);
    if (c == '\\' && !text.empty()) {
      c = text.front() == 'n' ? '\n' : text.front() == 'r' ? '\r' : text.front();
      text.remove_prefix(1);
    }
    plain += c;
  }
  return Utf8ToWide(plain);
}

bool IsUsableComponent(std::wstring_view component) {
  // The set is given with its length because a plain literal would end at the NUL.
  return !component.empty() && component != L"." && component != L".." &&
         component.find_first_of(std::wstring_view(L"/\0", 2)) == std::wstring_view::npos;
}

std::string Hex(const SettingsKey::Bytes& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    hex += HexDigits[byte >> 4];
    hex += HexDigits[byte & 0x0f];
  }
  return hex;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits a byte; nothing for an odd count or any other character.
std::optional<SettingsKey::Bytes> ParseHex(std::string_view hex) {
  // An even count also keeps hex[at + 1] in range below. Empty text gives an empty value, not a
  // failure.
  if (hex.size() % 2 != 0) return std::nullopt;
  SettingsKey::Bytes bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    const int high = HexDigit(hex[at]);
    const int low = HexDigit(hex[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

}  // namespace

std::filesystem::path SettingsKey::KeyFile(const std::filesystem::path& root, std::wstring_view keyPath) {
  if (root.empty()) return {};
  std::filesystem::path file = root;
  std::size_t at = 0;
  while (true) {
    // Without a further backslash the component runs to the end. A\B gives root/A/B; a trailing
    // backslash leaves an empty last component, which is refused.
    const std::size_t end = std::min(keyPath.find(L'\\', at), keyPath.size());
    const std::wstring_view component = keyPath.substr(at, end - at);
    // The test must come before the append: operator/= drops the root when it is given an absolute
    // path, and ".." would climb out of it.
    if (!IsUsableComponent(component)) return {};
    file /= WideToUtf8(component);
    if (end == keyPath.size()) return file;
    at = end + 1;
  }
}

std::optional<SettingsKey> SettingsKey::Open(const std::filesystem::path& root, std::wstring_view keyPath,
                                             std::error_code& error) {
  error.clear();
  const std::filesystem::path file = KeyFile(root, keyPath);
  if (file.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  const auto text = ReadTextFile(file);
  if (!text) {
    // This stands for any failed read, so OpenOrCreate looks at the file itself to tell a missing
    // key from an unreadable one.
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::nullopt;
  }
  return SettingsKey(file, Parse(*text), false);
}

std::optional<SettingsKey> SettingsKey::OpenOrCreate(const std::filesystem::path& root, std::wstring_view keyPath,
                                                     std::error_code& error) {
  if (auto key = Open(root, keyPath, error)) return key;
  const std::filesystem::path file = KeyFile(root, keyPath);
  if (file.empty()) return std::nullopt;
  // A key that exists but cannot be read is reported, never replaced by an empty one.
  if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    // The status does not follow links, so a dangling link at this name counts as existing too.
    error = std::make_error_code(std::errc::io_error);
    return std::nullopt;
  }
  error.clear();
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return std::nullopt;
  // Written at once, so that Open finds the key even when no value is ever set.
  if ((error = WriteFileAtomically(file, {}))) return std::nullopt;
  return SettingsKey(file, {}, true);
}

// The pointer holds until the next Set, which replaces the whole map.
const SettingsKey::Value* SettingsKey::Find(std::wstring_view name) const {
  const auto found = values_.find(name);
  return found == values_.end() ? nullptr : &found->second;
}

std::error_code SettingsKey::Set(std::wstring_view name, Value value) {
  // The change is made on a copy so that a failed write leaves the values in memory as they were.
  auto changed = values_;
  changed.insert_or_assign(std::wstring(name), std::move(value));
  if (const std::error_code error = WriteFileAtomically(file_, Format(changed))) return error;
  values_ = std::move(changed);
  return {};
}

std::string SettingsKey::Format(const std::map<std::wstring, Value, std::less<>>& values) {
  std::string text;
  for (const auto& [name, value] : values) {
    if (const auto* number = std::get_if<std::uint32_t>(&value))
      text += std::string(NumberType) + ' ' + Escape(name) + '=' + std::to_string(*number) + '\n';
    else if (const auto* bytes = std::get_if<Bytes>(&value))
      text += std::string(BytesType) + ' ' + Escape(name) + '=' + Hex(*bytes) + '\n';
    else
      text += std::string(TextType) + ' ' + Escape(name) + '=' + Escape(std::get<std::wstring>(value)) + '\n';
  }
  return text;
}

std::map<std::wstring, SettingsKey::Value, std::less<>> SettingsKey::Parse(std::string_view text) {
  std::map<std::wstring, Value, std::less<>> values;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));

    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    // Only the first space separates, so a name may hold spaces.
    const std::string_view type = line.substr(0, space);
    line.remove_prefix(space + 1);
    std::wstring name = Unescape(line, '=');
    if (line.empty()) continue;  // no '=': not a value line
    line.remove_prefix(1);
    if (type == NumberType) {
      // The digits must fill the rest of the line: 12x stops early and 4294967296 is out of range,
      // so both lines are dropped.
      std::uint32_t number = 0;
      const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), number);
      if (error == std::errc() && rest == line.data() + line.size() && !line.empty())
        values.insert_or_assign(std::move(name), number);
    } else if (type == TextType) {
      values.insert_or_assign(std::move(name), Unescape(line, '\n'));
    } else if (type == BytesType) {
      if (auto bytes = ParseHex(line)) values.insert_or_assign(std::move(name), std::move(*bytes));
    }
  }
  return values;
}

}  // namespace platform
