#pragma once
// Text conversions at the operating-system and wire boundaries.
// Wide strings hold UTF-32 code points on Linux; the wire carries UTF-16 code units.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Invalid input never throws: malformed sequences become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// Nothing when the text holds a value that is no Unicode scalar (an unpaired surrogate from the
// wire, or a value beyond U+10FFFF): for paths handed to the operating system, where a
// replacement character would name a different file.
std::optional<std::string> ExactUtf8(std::wstring_view text);

// Every UTF-16 unit survives the round trip: pairs become one code point, an unpaired
// surrogate becomes a wide character of the same value and is written back unchanged. Values
// beyond U+10FFFF have no UTF-16 form and become U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

}  // namespace platform
