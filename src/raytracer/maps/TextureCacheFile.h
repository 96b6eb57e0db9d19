#pragma once
// The texture cache file of one source image: a 32-byte header, a table of 24 bytes per mip
// level and the 64 x 64 tiles of every level, little-endian, with nothing between them.
// A file is made again when its version, source time or input gamma no longer match, when it
// was purged, or when it is damaged.
#include "foundation/Colour.h"
#include "maps/TextureCacheException.h"
#include "platform/FreeImageBitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orvex {

inline constexpr std::int32_t kTextureCacheVersion = 104;
inline constexpr std::uint32_t kTileSide = 64;
inline constexpr std::uint32_t kTileTexels = kTileSide * kTileSide;
inline constexpr std::int32_t kMaxTextureLevels = 32;

struct TextureCacheHeader {
    std::int32_t version = 0;
    std::int32_t padding0 = 0;
    std::int64_t sourceTime = 0;
    float gamma = 0.0f;
    std::int32_t levelCount = 0;
    std::int32_t bitsPerTexel = 0;
    std::int32_t padding1 = 0;
};
static_assert(sizeof(TextureCacheHeader) == 32);

struct TextureCacheLevel {
    std::uint64_t offset = 0;
    std::int32_t tileCount = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t padding = 0;

    bool SameLayout(const TextureCacheLevel& other) const
    {
        return offset == other.offset && tileCount == other.tileCount && width == other.width &&
               height == other.height;
    }
};
static_assert(sizeof(TextureCacheLevel) == 24);

// ceil(log2(max(width, height))) + 1 levels; 0 for an empty side.
std::int32_t TextureLevelCount(std::int64_t width, std::int64_t height);
// The level table of an image of that size, level 0 first; empty when the size cannot be
// stored (a side of 0, or more than 2^31 tiles in a level).
std::vector<TextureCacheLevel> TextureLevelChain(std::int64_t width, std::int64_t height, std::int32_t bitsPerTexel);
// Bytes of one stored tile: 16 KiB of 8-bit texels, 64 KiB of float texels.
constexpr std::uint64_t TileBytes(std::int32_t bitsPerTexel) { return std::uint64_t{kTileTexels} * bitsPerTexel / 8; }

// boost's hash_range over the path's UTF-16 units, 64-bit.
std::uint64_t HashTexturePath(const std::wstring& source);

class TextureCacheFile {
public:
    // The cache folder, the decimal hash of the path, ".tcf".
    static std::wstring GetFileName(const std::wstring& source);
    // The first 32 bytes; none when the file is shorter or cannot be read.
    static std::optional<TextureCacheHeader> ReadHeaderOnly(const std::wstring& cacheFile);
    // Sets the version of the source's cache file to 0; failures are ignored.
    static void Purge(const std::wstring& source);
    static void PurgeCacheFile(const std::wstring& cacheFile);

    // Makes the cache file when it is missing, stale or damaged, then loads its header and
    // table. False: the texture has no usable cache file.
    bool Open(const std::wstring& source);
    // May set sourceChanged; logs a damaged file.
    bool NeedsRebuild(const std::wstring& source);
    // Reads and checks header and table; false leaves the object without levels.
    bool ReadHeader(const std::wstring& cacheFile);
    // Creates the file with header and table (made for an image of that size).
    bool WriteHeader(const std::wstring& source, const std::wstring& cacheFile, std::int32_t width,
                     std::int32_t height, float gamma, std::int32_t bitsPerTexel);

    // Makes the cache file of a decoded image (the image ends as its smallest level); false,
    // with the failure logged and no file left, when it cannot be made.
    bool GenerateFromImage(platform::BitmapPtr& image, const std::wstring& source, const std::wstring& cacheFile);

    // One whole tile into texels (sized to 4096; default texels where nothing was read); false
    // and one log line when it could not be read whole.
    bool ReadTile(std::uint32_t tile, std::uint32_t level, std::vector<Colour8>& texels) const;
    bool ReadTile(std::uint32_t tile, std::uint32_t level, std::vector<Colour>& texels) const;

    const std::wstring& GetPath() const { return fileName_; }
    const TextureCacheHeader& GetHeader() const { return header_; }
    const std::vector<TextureCacheLevel>& GetLevels() const { return levels_; }
    bool SourceChanged() const { return sourceChanged_; }
    bool Regenerated() const { return regenerated_; }

private:
    bool Generate(const std::wstring& source, const std::wstring& cacheFile);
    template <class Texel>
    bool ReadTileInto(std::uint32_t tile, std::uint32_t level, std::vector<Texel>& texels) const;

    std::wstring fileName_;
    TextureCacheHeader header_;
    std::vector<TextureCacheLevel> levels_;
    bool sourceChanged_ = false;
    bool regenerated_ = false;
    std::string problem_; // why the last ReadHeader failed
};

// Seconds since 1970 of the file's last write; none when it does not exist.
std::optional<std::int64_t> FileWriteTime(const std::wstring& path);

} // namespace Orvex
