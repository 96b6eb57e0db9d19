/*
 * Lays out, checks and reads the tiled mip file kept for a source texture. TextureLevelChain
 * derives the whole level table from image size and texel width, and both directions rely on it:
 * WriteHeader stores its result, and ReadHeader accepts a file only when the stored table equals a
 * recomputed one. NeedsRebuild adds version, source time and gamma to that check. ReadTile works
 * from the name, header and levels left by an earlier ReadHeader or WriteHeader; with no levels it
 * refuses the request.
 */
#include "maps/TextureCacheFile.h"

#include "foundation/FileSystemPath.h"
#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "maps/InputGamma.h"
#include "maps/MapLayerOperations.h"
#include "platform/RegularFile.h"
#include "platform/Utf.h"

#include <sys/stat.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

namespace Orvex {

namespace {

// Rounds up for a non-negative a and a positive b: 64 texels fill (64 + 63) / 64 = 1 tile, 65 need
// 2.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

bool IsRegularFile(const std::wstring& path)
{
    // The error_code overload does not throw on a failed query; the answer is then false.
    std::error_code error;
    return std::filesystem::is_regular_file(FileSystemPathOrEmpty(path), error);
}

// What is wrong with a header and table read from a file of that size; empty when nothing.
std::string LayoutProblem(const TextureCacheHeader& header, const std::vector<TextureCacheLevel>& levels,
                          std::uint64_t fileSize)
{
    if (header.levelCount < 1 || header.levelCount > kMaxTextureLevels)
        return "level count " + std::to_string(header.levelCount);
    if (header.bitsPerTexel != 32 && header.bitsPerTexel != 128)
        return "bits per texel " + std::to_string(header.bitsPerTexel);
    if (levels.size() != static_cast<std::size_t>(header.levelCount))
        return "level table cut short";
    // Level 0's size fixes every other entry, so the stored table is compared with one computed
    // afresh. An unusable size gives an empty chain, which the length test rejects before back()
    // is called.
    const std::vector<TextureCacheLevel> chain =
        TextureLevelChain(levels[0].width, levels[0].height, header.bitsPerTexel);
    if (chain.size() != levels.size())
        return "level table not a mip chain";
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (!chain[i].SameLayout(levels[i]))
            return "level table not a mip chain";
    const TextureCacheLevel& last = chain.back();
    // Equality catches both a file cut short and one with extra bytes after the last tile.
    if (last.offset + static_cast<std::uint64_t>(last.tileCount) * TileBytes(header.bitsPerTexel) != fileSize)
        return "tiles not ending at the end of the file";
    return {};
}

void LogDamaged(const std::wstring& cacheFile, const std::string& problem)
{
    GetLogstream() << "Damaged texture cache file " << ToUtf8(cacheFile) << " (" << problem
                   << "), generating it again" << std::endl;
}

} // namespace

std::int32_t TextureLevelCount(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        return 0;
    std::int64_t side = std::max(width, height);
    std::int32_t count = 1;
    // Halving rounds up, so an odd side keeps its last texel: 5, 3, 2, 1 makes 4 levels.
    while (side > 1) {
        side = CeilDiv(side, 2);
        ++count;
    }
    return count;
}

std::vector<TextureCacheLevel> TextureLevelChain(std::int64_t width, std::int64_t height, std::int32_t bitsPerTexel)
{
    const std::int32_t count = TextureLevelCount(width, height);
    // With both sides inside 32 bits the tile product below stays under 2^51 and cannot overflow.
    if (count == 0 || width > std::numeric_limits<std::int32_t>::max() ||
        height > std::numeric_limits<std::int32_t>::max())
        return {};
    std::vector<TextureCacheLevel> chain(static_cast<std::size_t>(count));
    // Tiles start right after the table. A 100 x 50 image at 32 bits has 8 levels, so level 0
    // starts at 32 + 8 * 24 = 224; its 2 x 1 tiles of 16384 bytes put level 1 at 32992.
    std::uint64_t offset = sizeof(TextureCacheHeader) + sizeof(TextureCacheLevel) * chain.size();
    for (TextureCacheLevel& level : chain) {
        const std::int64_t tiles = CeilDiv(width, kTileSide) * CeilDiv(height, kTileSide);
        if (tiles > std::numeric_limits<std::int32_t>::max())
            return {};
        level.offset = offset;
        level.tileCount = static_cast<std::int32_t>(tiles);
        level.width = static_cast<std::int32_t>(width);
        level.height = static_cast<std::int32_t>(height);
        offset += static_cast<std::uint64_t>(tiles) * TileBytes(bitsPerTexel);
        width = CeilDiv(width, 2);
        height = CeilDiv(height, 2);
    }
    return chain;
}

std::uint64_t HashTexturePath(const std::wstring& source)
{
    std::uint64_t seed = 0;
    // Each step mixes in the seed so far, so the order of units matters. The result names the
    // cache file; a change here would leave existing files unfound.
    for (const char16_t unit : platform::WideToUtf16(source))
        seed ^= static_cast<std::uint64_t>(unit) + 0x9e3779b9u + (seed << 6) + (seed >> 2);
    return seed;
}

std::optional<std::int64_t> FileWriteTime(const std::wstring& path)
{
    struct stat status {};
    if (::stat(FileSystemPathOrEmpty(path).c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(status.st_mtime);
}

std::wstring TextureCacheFile::GetFileName(const std::wstring& source)
{
    return GetTextureCacheFolder() + std::to_wstring(HashTexturePath(source)) + L".tcf";
}

std::optional<TextureCacheHeader> TextureCacheFile::ReadHeaderOnly(const std::wstring& cacheFile)
{
    const platform::RegularFile in(FileSystemPathOrEmpty(cacheFile));
    TextureCacheHeader header;
    if (in.ReadAt(0, &header, sizeof header) != static_cast<std::int64_t>(sizeof header))
        return std::nullopt;
    return header;
}

void TextureCacheFile::Purge(const std::wstring& source)
{
    PurgeCacheFile(GetFileName(source));
}

void TextureCacheFile::PurgeCacheFile(const std::wstring& cacheFile)
{
    if (!IsRegularFile(cacheFile))
        return;
    // Opening for both reading and writing keeps the contents, so only the header is rewritten and
    // the tiles stay.
    std::fstream file(FileSystemPathOrEmpty(cacheFile), std::ios::binary | std::ios::in | std::ios::out);
    TextureCacheHeader header;
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header))
        return;
    header.version = 0;
    // Moves back to the start, so the changed header lands on the old one and not on the level
    // table.
    file.seekp(0);
    file.write(reinterpret_cast<const char*>(&header), sizeof header);
}

bool TextureCacheFile::NeedsRebuild(const std::wstring& source)
{
    const std::wstring cacheFile = GetFileName(source);
    if (!IsRegularFile(cacheFile))
        return true;
    const std::optional<TextureCacheHeader> header = ReadHeaderOnly(cacheFile);
    if (!header) {
        LogDamaged(cacheFile, "shorter than its header");
        return true;
    }
    // Version 0 is the mark PurgeCacheFile leaves, so this rebuild is expected and not logged as
    // damage.
    if (header->version == 0)
        return true; // purged
    if (header->version != kTextureCacheVersion) {
        LogDamaged(cacheFile, "version " + std::to_string(header->version));
        return true;
    }
    // A separate object does the full check, so this one keeps its own header, levels and file
    // name.
    TextureCacheFile check;
    if (!check.ReadHeader(cacheFile)) {
        LogDamaged(cacheFile, check.problem_);
        return true;
    }
    // A source that cannot be queried counts as time 0. Only a time mismatch sets sourceChanged_;
    // a different gamma asks for a rebuild without it.
    const std::int64_t sourceTime = FileWriteTime(source).value_or(0);
    const bool timeMatches = sourceTime == header->sourceTime;
    if (!timeMatches)
        sourceChanged_ = true;
    return !timeMatches || header->gamma != CurrentInputGamma();
}

bool TextureCacheFile::ReadHeader(const std::wstring& cacheFile)
{
    fileName_ = cacheFile;
    levels_.clear();
    problem_.clear();
    const platform::RegularFile in(FileSystemPathOrEmpty(cacheFile));
    if (!in.IsOpen() && in.Problem() == platform::FileReadProblem::NotAFile) {
        problem_ = in.Why();
        return false;
    }
    if (in.ReadAt(0, &header_, sizeof header_) != static_cast<std::int64_t>(sizeof header_)) {
        problem_ = "shorter than its header";
        return false;
    }
    std::vector<TextureCacheLevel> levels;
    // The count comes from the file, so it is bounded before it sizes the table; a bad one leaves
    // the table empty and LayoutProblem reports it.
    if (header_.levelCount >= 1 && header_.levelCount <= kMaxTextureLevels) {
        levels.resize(static_cast<std::size_t>(header_.levelCount));
        const std::int64_t got = in.ReadAt(sizeof header_, levels.data(), levels.size() * sizeof(TextureCacheLevel));
        // Keeps whole entries only: 50 bytes of a 72-byte table leave 2 of 3, which LayoutProblem
        // calls cut short. A negative result counts as nothing read.
        levels.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)) / sizeof(TextureCacheLevel));
    }
    problem_ = LayoutProblem(header_, levels, in.Size());
    if (!problem_.empty())
        return false;
    // Levels are published only after every check, so a rejected file leaves none to read tiles
    // from.
    levels_ = std::move(levels);
    return true;
}

bool TextureCacheFile::WriteHeader(const std::wstring& source, const std::wstring& cacheFile, std::int32_t width,
                                   std::int32_t height, float gamma, std::int32_t bitsPerTexel)
{
    levels_.clear();
    fileName_ = cacheFile;
    std::vector<TextureCacheLevel> chain = TextureLevelChain(width, height, bitsPerTexel);
    if (chain.empty())
        return false;
    // Queried before the cache file is opened, since opening truncates it; a vanished source
    // throws with any earlier cache file untouched.
    const std::optional<std::int64_t> sourceTime = FileWriteTime(source);
    if (!sourceTime)
        throw std::runtime_error("The source image has gone");
    std::ofstream out(FileSystemPathOrEmpty(cacheFile), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    header_ = {};
    header_.version = kTextureCacheVersion;
    header_.sourceTime = *sourceTime;
    header_.gamma = gamma;
    header_.levelCount = static_cast<std::int32_t>(chain.size());
    header_.bitsPerTexel = bitsPerTexel;
    levels_ = std::move(chain);
    out.write(reinterpret_cast<const char*>(&header_), sizeof header_);
    out.write(reinterpret_cast<const char*>(levels_.data()),
              static_cast<std::streamsize>(levels_.size() * sizeof(TextureCacheLevel)));
    // Closing flushes the buffered bytes, so the result below also covers errors that appear only
    // then.
    out.close();
    return !out.fail();
}

template <class Texel>
bool TextureCacheFile::ReadTileInto(std::uint32_t tile, std::uint32_t level, std::vector<Texel>& texels) const
{
    // Sized before any check, so even after a failure the caller can index all 4096 texels.
    texels.resize(kTileTexels);
    const auto fail = [this](const char* what) {
        GetLogstream() << "Error reading texture cache: " << what << ToUtf8(fileName_) << std::endl;
        return false;
    };
    const std::uint64_t tileBytes = kTileTexels * sizeof(Texel);
    // The level is tested first because the tile test indexes levels_ with it. The last test
    // refuses a texel type whose size differs from the stored one, which would misplace every
    // offset.
    if (level >= levels_.size() || tile >= static_cast<std::uint32_t>(levels_[level].tileCount) ||
        TileBytes(header_.bitsPerTexel) != tileBytes)
        return fail("No such tile in ");
    // Opened for each call, so concurrent reads of different tiles share no file handle or
    // position.
    const platform::RegularFile in(FileSystemPathOrEmpty(fileName_));
    if (!in.IsOpen())
        return fail("Failed to open ");
    // Tiles of a level lie back to back: with level 0 at 224 and 16384-byte tiles, tile 1 starts
    // at 16608.
    const std::uint64_t offset = levels_[level].offset + std::uint64_t{tile} * tileBytes;
    if (in.ReadAt(offset, texels.data(), tileBytes) != static_cast<std::int64_t>(tileBytes))
        return fail("Failed to read ");
    return true;
}

bool TextureCacheFile::ReadTile(std::uint32_t tile, std::uint32_t level, std::vector<Colour8>& texels) const
{
    return ReadTileInto(tile, level, texels);
}

bool TextureCacheFile::ReadTile(std::uint32_t tile, std::uint32_t level, std::vector<Colour>& texels) const
{
    return ReadTileInto(tile, level, texels);
}

} // namespace Orvex
