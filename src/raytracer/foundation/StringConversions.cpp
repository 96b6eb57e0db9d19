/*
 * Converts text between wide and narrow forms by three routes: UTF-8 through the platform layer,
 * the current locale one character at a time, and plain widening of bytes. The locale routes keep
 * what was converted before a failure and give no sign that they stopped early.
 */
#include "foundation/StringConversions.h"

#include "platform/Utf.h"

#include <climits>
#include <cwchar>

namespace Orvex {
namespace {

template <class Text>
Text ExtensionOf(const Text& path) {
  // The last dot counts, so "a.tar.gz" gives ".gz" and ".profile" is returned whole.
  const auto dot = path.rfind(typename Text::value_type('.'));
  return dot == Text::npos ? Text() : path.substr(dot);
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
  return platform::WideToUtf8(text.c_str());
}

std::wstring FromUtf8(const std::string& text) {
  return platform::Utf8ToWide(text.c_str());
}

std::string ToNarrowString(const std::wstring& text) {
  std::string out;
  // Carried from one character to the next, as encodings with shift states need.
  std::mbstate_t state{};
  for (const wchar_t* source = text.c_str(); *source != L'\0'; ++source) {
    char bytes[MB_LEN_MAX];
    const std::size_t n = std::wcrtomb(bytes, *source, &state);
    if (n == static_cast<std::size_t>(-1)) break;
    out.append(bytes, n);
  }
  return out;
}

std::wstring ToWideStringMbs(const std::string& text) {
  std::wstring out;
  std::mbstate_t state{};
  const char* source = text.c_str();
  const char* const end = source + text.size();
  while (source < end) {
    wchar_t c;
    // The remaining length keeps the read inside the text, even when it ends in the middle of a
    // sequence.
    const std::size_t n = std::mbrtowc(&c, source, static_cast<std::size_t>(end - source), &state);
    // 0 is the terminating NUL; the two error codes are an invalid or a cut-off sequence.
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) break;
    out.push_back(c);
    source += n;
  }
  return out;
}

std::wstring ToWideString(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  // For example, byte 0xE9 is -23 as a signed char and becomes 0xFFE9.
  for (const char c : text) {
    // Sign extension of the byte gives 0xFF80-0xFFFF for the upper half, as a 16-bit wchar_t would.
    out.push_back(static_cast<wchar_t>(static_cast<char16_t>(static_cast<signed char>(c))));
  }
  return out;
}

std::wstring GetFileExtension(const std::wstring& path) { return ExtensionOf(path); }
std::string GetFileExtension(const std::string& path) { return ExtensionOf(path); }

}  // namespace Orvex
