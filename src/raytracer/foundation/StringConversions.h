#pragma once
// Wide and narrow text conversions used by the log and by file handling.
#include <string>

namespace Orvex {

// UTF-8 <-> wide (UTF-32 on this platform). Text ends at the first NUL.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Through the process's current multibyte locale; a character the locale
// cannot represent (or an invalid sequence) ends the converted text.
std::string ToNarrowString(const std::wstring& text);
std::wstring ToWideStringMbs(const std::string& text);

// Byte by byte, no code page: 0x00-0x7F keep their code, 0x80-0xFF become 0xFF80-0xFFFF.
std::wstring ToWideString(const std::string& text);

// From the last "." to the end, the "." included; empty when there is none.
std::wstring GetFileExtension(const std::wstring& path);
std::string GetFileExtension(const std::string& path);

}  // namespace Orvex
