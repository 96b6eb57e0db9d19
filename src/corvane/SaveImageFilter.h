#pragma once
// The file types of the Save As dialog and what the dialog's choice becomes.
#include <cstdint>
#include <string>
#include <string_view>

namespace Orvex {

// "description|pattern|" for each type, joined; the 1-based position is the filter index that
// the profile value "last image format" keeps.
extern const std::wstring_view SaveImageFileFilter;
inline constexpr std::wstring_view LastImageFormatEntry = L"last image format";
inline constexpr std::uint32_t DefaultImageFormat = 4;  // JPEG
inline constexpr std::wstring_view DefaultImageExtension = L"jpg";
// The folder of the last image saved through the dialog.
inline constexpr std::wstring_view LastImageFolderEntry = L"last image folder";

// The filter list as a file dialog's wildcard: the same pairs without the closing "|".
std::wstring SaveDialogWildcard();
// The number of types in the list.
std::uint32_t SaveImageFormatCount();
// A path without an extension gains the chosen type's ("jpg" for "All Files").
std::wstring WithDefaultExtension(const std::wstring& path, std::uint32_t filterIndex);
// The file name the dialog proposes: `name` with the type's extension ("All Files" adds none).
std::wstring ProposedFileName(const std::wstring& name, std::uint32_t filterIndex);

}  // namespace Orvex
