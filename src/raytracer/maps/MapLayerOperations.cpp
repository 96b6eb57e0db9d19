#include "maps/MapLayerOperations.h"

#include "maps/ColourMap2D.h"
#include "maps/MapHolder.h"
#include "maps/TextureCacheFile.h"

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

ColourMap2D* AsColourMap(SceneNode& node)
{
    return dynamic_cast<ColourMap2D*>(&node);
}

std::optional<SceneChangeInvalidation> SetHolderMap(SceneNode& holder, std::uint32_t slot, ColourMap2D* map,
                                                    float amount)
{
    auto* const slots = dynamic_cast<MapHolder*>(&holder);
    if (slots == nullptr)
        return std::nullopt;
    return slots->SetMap(slot, {map, amount});
}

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

std::wstring GetTextureCacheFile(const std::wstring& source)
{
    return TextureCacheFile::GetFileName(source);
}

void PurgeTextureCacheFile(const std::wstring& cacheFile)
{
    TextureCacheFile::PurgeCacheFile(cacheFile);
}

} // namespace Orvex
