#pragma once
// Ruby values to native values and back, as every method body converts them.
#include <ruby.h>

#include <cstdint>
#include <string>

namespace CorvaneRubyExtension {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// Each byte becomes one wide character; for ASCII texts only.
std::wstring NarrowToWide(const std::string& text);

// Makes `value` a String through its string conversion; the interpreter's TypeError leaves as
// RubyJump.
void RequireString(VALUE& value);
// The bytes of a String up to its first zero byte. Never raises.
std::string StringBytes(VALUE string);
// A new UTF-8 Ruby string of `text` up to its first zero byte.
VALUE RubyText(const std::string& text);
VALUE RubyText(const std::wstring& text);
// Unsigned 32-bit results: always a normalised Integer, so that eql? and hash keys agree.
VALUE RubyUnsignedInteger(std::uint32_t value);

}  // namespace CorvaneRubyExtension
