#include "CorvaneRubyExtension/RubyStrings.h"

#include <cstring>

#include "platform/Utf.h"

namespace CorvaneRubyExtension {

std::wstring Utf8ToWide(const std::string& text) { return platform::Utf8ToWide(text.substr(0, text.find('\0'))); }

std::string WideToUtf8(const std::wstring& text) { return platform::WideToUtf8(text); }

std::wstring NarrowToWide(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char byte : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
  return wide;
}

void RequireString(VALUE& value) { rb_string_value(&value); }

std::string StringBytes(VALUE string) {
  const char* bytes = RSTRING_PTR(string);
  const auto size = static_cast<std::size_t>(RSTRING_LEN(string));
  return std::string(bytes, strnlen(bytes, size));
}

VALUE RubyText(const std::string& text) { return rb_utf8_str_new_cstr(text.c_str()); }

VALUE RubyText(const std::wstring& text) { return RubyText(WideToUtf8(text)); }

VALUE RubyUnsignedInteger(std::uint32_t value) { return UINT2NUM(value); }

}  // namespace CorvaneRubyExtension
