/*
 * Lets callers work on maps and map slots while knowing only scene nodes: run-time casts find out
 * what a node is, and the cache calls go straight to TextureCacheFile.
 */
#include "maps/MapLayerOperations.h"

#include "maps/ColourMap2D.h"
#include "maps/MapHolder.h"
#include "maps/TextureCacheFile.h"

namespace Orvex {

ColourMap2D* AsColourMap(SceneNode& node)
{
    return dynamic_cast<ColourMap2D*>(&node);
}

std::optional<SceneChangeInvalidation> SetHolderMap(SceneNode& holder, std::uint32_t slot, ColourMap2D* map,
                                                    float amount)
{
    // MapHolder does not derive from SceneNode, so this is a cast across the object's bases that a
    // static_cast could not do.
    auto* const slots = dynamic_cast<MapHolder*>(&holder);
    if (slots == nullptr)
        return std::nullopt;
    return slots->SetMap(slot, {map, amount});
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
