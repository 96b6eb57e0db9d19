/*
 * Derives what the save dialog needs from one "|"-separated list of file types: the wildcard, the
 * number of types and the extension for a chosen 1-based index. Patterns splits the list anew on
 * each call, so a type added to the list shows up in the count and the extensions without further
 * changes.
 */
#include "corvane/SaveImageFilter.h"

#include <filesystem>
#include <vector>

namespace Orvex {

const std::wstring_view SaveImageFileFilter =
    L"Windows Bitmap (*.BMP)|*.bmp|"
    L"OpenEXR (*.EXR)|*.exr|"
    L"High Dynamic Range (*.HDR)|*.hdr|"
    L"JPEG (*.JPG)|*.jpg|"
    L"Portable Network Graphics (*.PNG)|*.png|"
    L"Targa (*.TGA)|*.tga|"
    L"Tagged Image File Format (*.TIF)|*.tif|"
    L"All Files (*.*)|*.*|";

namespace {

// The patterns of the list, in order.
std::vector<std::wstring_view> Patterns() {
  std::vector<std::wstring_view> patterns;
  std::size_t start = 0;
  bool description = true;
  // Each bar closes a field, and the fields alternate between description and pattern. The list's
  // closing bar is what gets the last pattern stored.
  for (std::size_t bar = SaveImageFileFilter.find(L'|'); bar != std::wstring_view::npos;
       bar = SaveImageFileFilter.find(L'|', start)) {
    if (!description) patterns.push_back(SaveImageFileFilter.substr(start, bar - start));
    description = !description;
    start = bar + 1;
  }
  return patterns;
}

// The type's own extension; none for "All Files" or an index off the list.
std::wstring_view ExtensionOf(std::uint32_t filterIndex) {
  const std::vector<std::wstring_view> patterns = Patterns();
  if (filterIndex < 1 || filterIndex > patterns.size()) return {};
  const std::wstring_view pattern = patterns[filterIndex - 1];
  // The search for a second star singles out "*.*": index 4 has "*.jpg" and gives "jpg", index 8
  // has "*.*" and gives nothing.
  if (pattern.starts_with(L"*.") && pattern.find(L'*', 1) == std::wstring_view::npos) return pattern.substr(2);
  return {};
}

}  // namespace

std::wstring SaveDialogWildcard() {
  return std::wstring(SaveImageFileFilter.substr(0, SaveImageFileFilter.size() - 1));
}

std::uint32_t SaveImageFormatCount() { return static_cast<std::uint32_t>(Patterns().size()); }

std::wstring WithDefaultExtension(const std::wstring& path, std::uint32_t filterIndex) {
  // An empty path or one ending in "/" names no file and stays as it is; "scene.v2" already counts
  // as having an extension.
  if (std::filesystem::path(path).has_extension() || path.empty() || path.back() == L'/') return path;
  const std::wstring_view own = ExtensionOf(filterIndex);
  return path + L"." + std::wstring(own.empty() ? DefaultImageExtension : own);
}

std::wstring ProposedFileName(const std::wstring& name, std::uint32_t filterIndex) {
  const std::wstring_view extension = ExtensionOf(filterIndex);
  if (name.empty() || extension.empty()) return name;
  return name + L"." + std::wstring(extension);
}

}  // namespace Orvex
