#pragma once
// Pruning and clearing of the texture and Vintro caches. Neither follows a symbolic link
// inside a cache folder, so neither touches anything outside it.
#include <ctime>
#include <string>

namespace Orvex {

// Entries whose last write is more than this many seconds old are pruned (15 days).
constexpr double CacheAgeLimitSeconds = 1296000.0;

// Removes the folder's direct entries (regular files, and folders with everything in them)
// last written more than CacheAgeLimitSeconds before `now`; links and special files stay.
// A missing folder is left alone; failures are logged ("Failed to remove: ") and skipped.
void PruneCacheFolder(const std::wstring& folder, std::time_t now);
void PruneCacheFolder(const std::wstring& folder);  // as of the current time

// Removes the folder with everything in it and logs "Cache cleared: " or
// "Failed to clear cache: " with its path. Its folder function makes it again when next used.
void ClearCacheFolder(const std::wstring& folder);

// Prunes the instance's texture cache folder when `prune` is set, else clears it.
void CleanTextureCache(const std::wstring& instanceName, bool prune);
void PruneTextureCache(const std::wstring& instanceName);
// The Vintro cache is shared by all instances; the name is not used.
void ClearVintroCache(const std::wstring& instanceName);
void ClearInstanceCaches(const std::wstring& instanceName);

}  // namespace Orvex
