/*
 * Finds the autosaves of one instance and picks the pages to reopen. ListAutosaves walks the
 * folder, filters by file name and sorts; ChooseAutosavePages takes its picks from the end of that
 * list. File system errors shorten the list or leave a time empty instead of throwing.
 */
#include "corvane/AutosaveListing.h"

#include <algorithm>
#include <ostream>
#include <system_error>

#include "corvane/AppFolders.h"
#include "foundation/Logstream.h"
#include "platform/Utf.h"

namespace Orvex {
namespace {

constexpr std::string_view AutosavePrefix = "autosave_";

}  // namespace

std::filesystem::directory_iterator BeginAutosaveListing(const std::wstring& instanceName) {
  std::error_code error;
  std::filesystem::directory_iterator listing(NativePath(AutosavesFolder(instanceName)), error);
  if (!error) return listing;
  GetLogstream() << "While loading autosaves, received error: " << error.category().name() << ":" << error.value()
                 << std::endl;
  // A default iterator equals the end, so the caller's loop runs zero times.
  return {};
}

bool IsAutosaveFileName(const std::filesystem::path& path) {
  return path.filename().native().starts_with(AutosavePrefix);
}

bool AutosaveOrder(const AutosaveEntry& a, const AutosaveEntry& b) {
  // Two unreadable entries keep path order, so that the order stays a strict weak one.
  if (a.lastWrite.has_value() != b.lastWrite.has_value()) return !a.lastWrite.has_value();
  // Element by element; UTF-8 byte order is the order of the characters.
  return a.path < b.path;
}

std::vector<AutosaveEntry> ListAutosaves(const std::wstring& instanceName) {
  std::vector<AutosaveEntry> entries;
  std::error_code error;
  // A failed increment turns the iterator into the end, so the entries read so far are kept.
  for (auto item = BeginAutosaveListing(instanceName); item != std::filesystem::directory_iterator();
       item.increment(error)) {
    if (!IsAutosaveFileName(item->path())) continue;
    std::error_code timeError;
    // The error code overload keeps a file that vanishes during the listing from throwing.
    const auto lastWrite = std::filesystem::last_write_time(item->path(), timeError);
    entries.push_back({item->path(), timeError ? std::nullopt : std::optional(lastWrite)});
  }
  std::stable_sort(entries.begin(), entries.end(), AutosaveOrder);
  return entries;
}

std::vector<std::wstring> ChooseAutosavePages(const std::wstring& instanceName) {
  const std::vector<AutosaveEntry> entries = ListAutosaves(instanceName);
  const std::size_t count = std::min<std::size_t>(entries.size(), 2);
  std::vector<std::wstring> pages;
  // Walks backwards: sorted entries a, b, c give the pages c, b. Entries without a time sort
  // first, so they are picked last.
  for (auto entry = entries.rbegin(); entry != entries.rbegin() + static_cast<std::ptrdiff_t>(count); ++entry)
    pages.push_back(platform::Utf8ToWide(entry->path.string()));
  return pages;
}

}  // namespace Orvex
