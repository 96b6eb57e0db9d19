/*
 * Builds a texture's cache file from its source image and opens it for reading. Open asks
 * NeedsRebuild whether the file must be made again, runs Generate if so, and then reads the header
 * from disk in both cases. GenerateFromImage writes the header first, then the tiles of each mip
 * level from largest to smallest, and finally renames the result into place. The texel kind, bytes
 * or floats, is chosen once from the image type and holds for the header and all levels.
 */
#include "maps/TextureCacheFile.h"

#include "foundation/FileSystemPath.h"
#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "maps/InputGamma.h"
#include "maps/TextureTileFill.h"
#include "maps/TextureWriteBuffer.h"
#include "output/ImageLoading.h"

#include <filesystem>

namespace Orvex {

namespace {

void FillTile(FIBITMAP* image, unsigned left, unsigned top, std::vector<Colour8>& tile)
{
    FillByteTile(image, left, top, tile);
}

void FillTile(FIBITMAP* image, unsigned left, unsigned top, std::vector<Colour>& tile)
{
    FillFloatTile(image, left, top, tile);
}

// Every level from the one before it, halved with a box filter; the tiles of each level row
// by row from the top.
template <class Texel>
void WriteLevels(platform::BitmapPtr& image, std::int64_t width, std::int64_t height, WriteBuffer<Texel>& buffer)
{
    const std::int32_t count = TextureLevelCount(width, height);
    std::vector<Texel> tile;
    for (std::int32_t level = 0; level < count; ++level) {
        // Sizes round up when halved, so an odd side keeps its last column or row: a width of 5
        // goes 5, 3, 2, 1. Level 0 is written unscaled.
        if (level > 0) {
            width = (width + 1) / 2;
            height = (height + 1) / 2;
            platform::BitmapPtr smaller(FreeImage_Rescale(image.get(), static_cast<int>(width),
                                                          static_cast<int>(height), FILTER_BOX));
            if (!smaller)
                throw std::runtime_error("Rescaling failed");
            // The caller's image is replaced level by level and ends as the smallest one, so its
            // full size has to be read before this function runs.
            image = std::move(smaller);
        }
        // Rounds up, so a partly covered tile at the right or bottom edge is still written; a
        // level one texel wider than kTileSide takes two tiles across.
        const std::int64_t across = (width + kTileSide - 1) / kTileSide;
        const std::int64_t down = (height + kTileSide - 1) / kTileSide;
        for (std::int64_t ty = 0; ty < down; ++ty) {
            for (std::int64_t tx = 0; tx < across; ++tx) {
                FillTile(image.get(), static_cast<unsigned>(tx * kTileSide), static_cast<unsigned>(ty * kTileSide),
                         tile);
                buffer.Push(tile);
            }
        }
    }
}

template <class Texel>
void WriteTiles(platform::BitmapPtr& image, std::int64_t width, std::int64_t height, const std::wstring& file)
{
    // The buffer lives only in this function, so it is destroyed before the caller renames the
    // file.
    WriteBuffer<Texel> buffer(FileSystemPathOrEmpty(file));
    WriteLevels(image, width, height, buffer);
    buffer.Finish();
}

// The error_code overload reports a missing file or a failed delete without throwing, so cleaning
// up one path doesn't stop the cleanup of the next.
void RemoveQuietly(const std::wstring& path)
{
    std::error_code error;
    std::filesystem::remove(FileSystemPathOrEmpty(path), error);
}

} // namespace

bool TextureCacheFile::Open(const std::wstring& source)
{
    const std::wstring cacheFile = GetFileName(source);
    // Reset before NeedsRebuild runs, so no answer from an earlier Open carries over.
    sourceChanged_ = false;
    regenerated_ = NeedsRebuild(source);
    // When generation fails the header isn't read at all; regenerated_ stays true although there
    // is no new file.
    if (regenerated_ && !Generate(source, cacheFile))
        return false;
    GetLogstream() << "Loading texture cache " << ToUtf8(cacheFile) << std::endl;
    if (!ReadHeader(cacheFile)) {
        GetLogstream() << "Error reading texture cache: " << problem_ << " in " << ToUtf8(cacheFile) << std::endl;
        return false;
    }
    return true;
}

bool TextureCacheFile::Generate(const std::wstring& source, const std::wstring& cacheFile)
{
    GetLogstream() << "Generating new cache file for " << ToUtf8(source) << std::endl;
    platform::BitmapPtr image = LoadImageFromFile(source);
    if (!image)
        return false;
    return GenerateFromImage(image, source, cacheFile);
}

// Returns false on failure instead of throwing. An image without pixels is turned away before
// anything is written, so an existing cache file stays; a failure inside the try block deletes
// both the part file and the cache file.
bool TextureCacheFile::GenerateFromImage(platform::BitmapPtr& image, const std::wstring& source,
                                         const std::wstring& cacheFile)
{
    const std::int64_t width = FreeImage_GetWidth(image.get());
    const std::int64_t height = FreeImage_GetHeight(image.get());
    if (width == 0 || height == 0) {
        GetLogstream() << "The texture image " << ToUtf8(source) << " has no pixels" << std::endl;
        return false;
    }
    const float gamma = CurrentInputGamma();
    // The bit count goes into the header and also picks the texel type below. The two must agree,
    // because TextureMap2D chooses its byte or float levels from the header's value.
    const std::int32_t bits = FreeImage_GetImageType(image.get()) == FIT_BITMAP ? 32 : 128;
    // Made under another name and renamed when complete, so a cut-short generation never
    // leaves a file that looks current.
    const std::wstring partFile = cacheFile + L".part";
    try {
        std::error_code ignored;
        // An error here doesn't end the generation; whether the header can be written decides
        // that.
        std::filesystem::create_directories(FileSystemPathOrEmpty(cacheFile).parent_path(), ignored);
        if (!WriteHeader(source, partFile, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), gamma,
                         bits))
            throw TextureCacheException();
        if (bits == 32)
            WriteTiles<Colour8>(image, width, height, partFile);
        else
            WriteTiles<Colour>(image, width, height, partFile);
        std::error_code renameError;
        // Replaces an existing cache file of that name. A failure is turned into an exception to
        // reach the shared cleanup below.
        std::filesystem::rename(FileSystemPathOrEmpty(partFile), FileSystemPathOrEmpty(cacheFile), renameError);
        if (renameError)
            throw TextureCacheException();
        return true;
    } catch (const TextureCacheException& e) {
        GetLogstream() << "Caught exception while generating cache file: " << e.what() << std::endl;
    } catch (...) {
        GetLogstream() << "Caught exception while generating cache file: unknown error" << std::endl;
    }
    GetLogstream() << "Trying to continue...render may not appear as expected" << std::endl;
    RemoveQuietly(partFile);
    RemoveQuietly(cacheFile);
    return false;
}

} // namespace Orvex
