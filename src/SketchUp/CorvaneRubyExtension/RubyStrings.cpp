/*
 * Converts text between Ruby strings and native strings. Interpreter calls that may raise go
 * through Protect; StringBytes makes none, so its argument must already be a String, which
 * RequireString ensures.
 */
#include "CorvaneRubyExtension/RubyStrings.h"

#include <cstring>

#include "CorvaneRubyExporter/RubyBoundary.h"
#include "platform/Utf.h"

namespace CorvaneRubyExtension {

std::wstring Utf8ToWide(const std::string& text) { return platform::Utf8ToWide(text.substr(0, text.find('\0'))); }

std::string WideToUtf8(const std::wstring& text) { return platform::WideToUtf8(text); }

std::wstring NarrowToWide(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  // Going through unsigned char keeps byte 0xE9 at 233; a signed char would widen to a negative
  // value.
  for (const char byte : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  return wide;
}

void RequireString(VALUE& value) {
  value = Protect([&value] { return rb_string_value(&value); });
}

std::string StringBytes(VALUE string) {
  const char* bytes = RSTRING_PTR(string);
  const auto size = static_cast<std::size_t>(RSTRING_LEN(string));
  // The length bounds the search for a zero byte, so "ab\0cd" gives "ab".
  return std::string(bytes, strnlen(bytes, size));
}

VALUE RubyText(const std::string& text) {
  const char* const bytes = text.c_str();
  return Protect([bytes] { return rb_utf8_str_new_cstr(bytes); });
}

VALUE RubyText(const std::wstring& text) { return RubyText(WideToUtf8(text)); }

// A 32-bit value is always a Fixnum here, which allocates nothing and cannot raise.
VALUE RubyUnsignedInteger(std::uint32_t value) { return UINT2NUM(value); }

}  // namespace CorvaneRubyExtension
