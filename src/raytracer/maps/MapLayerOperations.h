#pragma once
// The maps' half of the material layer that the message handlers call: colour maps and map
// holders among scene nodes, and the texture cache files.
#include "foundation/SceneChangeInvalidation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Orvex {

class ColourMap2D;
class SceneNode;

// The node as a colour map, or null.
ColourMap2D* AsColourMap(SceneNode& node);
// Binds the map (null: none) with its amount to a slot of a holder and answers the holder's
// bits; none when the node holds no map slots. Throws std::out_of_range beyond its slots.
std::optional<SceneChangeInvalidation> SetHolderMap(SceneNode& holder, std::uint32_t slot, ColourMap2D* map,
                                                    float amount);

// The application hands in the per-instance folder before any texture is loaded; it ends in "/".
void SetTextureCacheFolder(const std::wstring& folder);
std::wstring GetTextureCacheFolder();
// The cache file of a source texture: the folder, the decimal hash of the path, ".tcf".
std::wstring GetTextureCacheFile(const std::wstring& source);
// Marks an existing cache file stale (version 0), so that the next load of its source makes
// it again. Failures are ignored.
void PurgeTextureCacheFile(const std::wstring& cacheFile);

} // namespace Orvex
