/*
 * Keeps one folder name for the whole process behind a mutex. The getter copies the string while
 * it holds the lock, so a concurrent set can't change it halfway through the copy.
 */
#include "maps/MapLayerOperations.h"

#include <mutex>

namespace Orvex {

namespace {

struct CacheFolderSetting {
    std::mutex lock;
    std::wstring folder;
};

CacheFolderSetting& CacheFolder()
{
    static CacheFolderSetting setting;
    return setting;
}

} // namespace

void SetTextureCacheFolder(const std::wstring& folder)
{
    CacheFolderSetting& setting = CacheFolder();
    const std::lock_guard<std::mutex> hold(setting.lock);
    setting.folder = folder;
}

std::wstring GetTextureCacheFolder()
{
    CacheFolderSetting& setting = CacheFolder();
    const std::lock_guard<std::mutex> hold(setting.lock);
    return setting.folder;
}

} // namespace Orvex
