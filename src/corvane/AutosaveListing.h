#pragma once
// The autosave files offered at start: listed once from the instance's Autosaves folder,
// ordered by path, the last two opened as pages.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Orvex {

struct AutosaveEntry {
  std::filesystem::path path;
  // Read once when listed; nothing when it could not be read (the file vanished, no access).
  std::optional<std::filesystem::file_time_type> lastWrite;
};

// An iterator over the instance's Autosaves folder (made when missing). When the folder
// cannot be read, logs "While loading autosaves, received error: " + category + ":" + value
// and gives the end iterator.
std::filesystem::directory_iterator BeginAutosaveListing(const std::wstring& instanceName);

// The file name begins with "autosave_" exactly (case matters).
bool IsAutosaveFileName(const std::filesystem::path& path);

// Entries whose time could not be read come first; otherwise path order, element by
// element. The times themselves are not compared.
bool AutosaveOrder(const AutosaveEntry& a, const AutosaveEntry& b);

// The autosave items of the instance's folder, sorted by AutosaveOrder.
std::vector<AutosaveEntry> ListAutosaves(const std::wstring& instanceName);

// The paths of the (at most two) pages to open, in the order the pages are added: the last
// sorted item first.
std::vector<std::wstring> ChooseAutosavePages(const std::wstring& instanceName);

}  // namespace Orvex
