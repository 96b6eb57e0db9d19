/*
 * Names are checked against a fixed list of ASCII characters, with one template serving narrow and
 * wide text. IsSafeName answers yes or no, while RequireSafeName throws std::invalid_argument with
 * the name made printable.
 */
#include "platform/SafeName.h"

#include <stdexcept>

#include "platform/Utf.h"

namespace platform {
namespace {

template <typename Char>
bool IsSafe(std::basic_string_view<Char> name) {
  if (name.empty()) return false;
  for (const Char c : name) {
    // Explicit ranges do not depend on the locale, and they refuse non-ASCII letters.
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-';
    if (!allowed) return false;
  }
  // One array serves both tests: as a terminated string it is "..", and cut to length 1 it is ".".
  // So "a..b" and "." are refused, while "a.b" and ".a" pass.
  const Char dot[] = {'.', '.', 0};
  return name.find(dot) == std::basic_string_view<Char>::npos && name != std::basic_string_view<Char>(dot, 1);
}

// The name as it can be shown on a terminal: control bytes become \xNN.
std::string Printable(std::string_view name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Byte 0x1B becomes \x1B. Bytes from 0x80 up stay unchanged, which keeps UTF-8 text readable.
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += Hex[byte >> 4];
      shown += Hex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

[[noreturn]] void Refuse(std::string_view name, std::string_view what) {
  throw std::invalid_argument(std::string(what) + " \"" + Printable(name) +
                              "\" is not allowed: use only letters, digits, '.', '_' and '-', without \"..\"");
}

}  // namespace

bool IsSafeName(std::string_view name) { return IsSafe(name); }
bool IsSafeName(std::wstring_view name) { return IsSafe(name); }

void RequireSafeName(std::string_view name, std::string_view what) {
  if (!IsSafe(name)) Refuse(name, what);
}

void RequireSafeName(std::wstring_view name, std::string_view what) {
  // The conversion serves only the message; the test runs on the wide name itself.
  if (!IsSafe(name)) Refuse(WideToUtf8(name), what);
}

}  // namespace platform
