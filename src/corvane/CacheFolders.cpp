/*
 * Empties cache folders, either by age, entry by entry, or as a whole. The instance functions find
 * the folder through AppFolders, which creates it when missing, and pass it to one of the two.
 */
#include "corvane/CacheFolders.h"

#include <ostream>
#include <system_error>

#include "corvane/AppFolders.h"
#include "foundation/Logstream.h"
#include "platform/FileTree.h"
#include "platform/Utf.h"

namespace Orvex {

void PruneCacheFolder(const std::wstring& folder, std::time_t now) {
  std::error_code error;
  const auto open = platform::Folder::Open(NativePath(folder), error);
  if (!open) return;
  for (const platform::FolderEntry& entry : open->Entries(error)) {
    if (entry.kind == platform::EntryKind::Other) continue;
    // An entry exactly 1296000 seconds old stays, as does one dated in the future, whose
    // difference is negative.
    if (std::difftime(now, entry.lastWrite) <= CacheAgeLimitSeconds) continue;
    // The removal happens inside the condition; a true result means it failed, and the loop goes
    // on.
    if (open->Remove(entry.name))
      GetLogstream() << "Failed to remove: " << (NativePath(folder) / entry.name).string() << std::endl;
  }
}

void PruneCacheFolder(const std::wstring& folder) { PruneCacheFolder(folder, std::time(nullptr)); }

void ClearCacheFolder(const std::wstring& folder) {
  const bool cleared = !platform::RemoveTree(NativePath(folder));
  GetLogstream() << (cleared ? "Cache cleared: " : "Failed to clear cache: ") << platform::WideToUtf8(folder)
                 << std::endl;
}

void CleanTextureCache(const std::wstring& instanceName, bool prune) {
  const std::wstring folder = TextureCacheFolder(instanceName);
  if (prune)
    PruneCacheFolder(folder);
  else
    ClearCacheFolder(folder);
}

void PruneTextureCache(const std::wstring& instanceName) { CleanTextureCache(instanceName, true); }

void ClearVintroCache(const std::wstring&) { ClearCacheFolder(VintroCacheFolder()); }

// Also empties the Vintro cache, which other instances share.
void ClearInstanceCaches(const std::wstring& instanceName) {
  CleanTextureCache(instanceName, false);
  ClearVintroCache(instanceName);
}

}  // namespace Orvex
