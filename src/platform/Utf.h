#pragma once
// Text conversions at the operating-system and wire boundaries.
// Wide strings hold UTF-32 code points on Linux; the wire carries UTF-16 code units.
#include <string>
#include <string_view>

namespace platform {

// Invalid input never throws: malformed sequences become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

}  // namespace platform
